/*
 * Keeps texts in a vector in insertion order. Every indexed read or write checks the index against
 * the current count and raises EStringListError, with the bad index in the message.
 */
#include "support/stringlist.h"

#include <algorithm>

#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/resstrings.h"

namespace {
[[noreturn]] void RaiseIndexError(int index) {
  throw EStringListError(FormatResStringInt(&SListIndexError, index));
}
}  // namespace

void TStringList::AddItem(const AnsiString& text) { items_.push_back(text); }

void TStringList::ClearItems() { items_.clear(); }

void TStringList::CopyItems(const TStringList& source) {
  // Copying a list onto itself returns at once and leaves its items untouched.
  if (&source == this) return;
  items_ = source.items_;
}

const AnsiString& TStringList::Item(int index) const {
  // The negative test runs first, so the cast to size_t never turns -1 into a huge value that is
  // then compared against the size.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) RaiseIndexError(index);
  return items_[static_cast<std::size_t>(index)];
}

void TStringList::SetItem(int index, const AnsiString& text) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) RaiseIndexError(index);
  items_[static_cast<std::size_t>(index)] = text;
}

int TStringList::Count() const { return static_cast<int>(items_.size()); }

void TStringList::SortItems() {
  // std::sort is not stable, as the rule allows: items that compare equal may end in either order.
  std::sort(items_.begin(), items_.end(),
            [](const AnsiString& a, const AnsiString& b) { return CompareTextLocale(a, b) < 0; });
}
