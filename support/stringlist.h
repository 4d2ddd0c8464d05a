#pragma once
// An ordered list of texts: created empty and unsorted, duplicates allowed.
#include <cstddef>
#include <vector>

#include "support/ansistring.h"

class TStringList {
 public:
  void AddItem(const AnsiString& text);
  void ClearItems();
  void CopyItems(const TStringList& source);
  // Raises EStringListError "List index out of bounds (%d)" outside 0 .. Count()-1.
  const AnsiString& Item(int index) const;
  void SetItem(int index, const AnsiString& text);
  int Count() const;
  // Case-insensitive locale order (CompareTextLocale); not stable.
  void SortItems();
  const std::vector<AnsiString>& Items() const { return items_; }

 private:
  std::vector<AnsiString> items_;
};
