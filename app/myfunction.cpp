/*
 * Implements the window's text helpers on AnsiString and TStringList. fillstr pads with
 * FormatWidth and then replaces blanks with ReplaceText. numstobytes walks the comma positions and
 * converts each piece with TextToInt and ByteOfNumber. splitstr cuts the text by string_view
 * offsets. findfiles walks a folder listing with ListFirst and ListNext, and ListingCloser closes
 * the listing on every exit. The one-argument numstobytes only routes its error box through
 * uihooks.
 */
#include "app/myfunction.h"

#include <string_view>

#include "app/apptext.h"
#include "app/uihooks.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "support/textrules.h"

AnsiString fillstr(const AnsiString& text, std::int32_t width, const AnsiString& fill) {
  if (width < 1) return AnsiString();
  // Example: text "7", width 3 and fill "0" give "  7" from FormatWidth and then "007"; blanks
  // inside text are replaced as well.
  const AnsiString field = FormatWidth("%" + IntToText(width) + "s", text);
  return ReplaceText(field, " ", fill, rfReplaceAll | rfIgnoreCase);
}

AnsiString numstobytes(const AnsiString& list) {
  return numstobytes(list, uihooks::ShowMessageBox);
}

AnsiString numstobytes(const AnsiString& list,
                       const std::function<void(const AnsiString&, const AnsiString&)>& box) {
  AnsiString result;
  // Pieces are taken by position rather than by cutting the text, so a text of megabytes with
  // many commas costs one pass.
  std::size_t start = 0;
  // i runs up to list.size() inclusive, so the piece after the last comma is taken too; "1,,2"
  // gives the pieces "1", "" and "2", and the empty one is skipped.
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] != ',') continue;
    const AnsiString piece = list.substr(start, i - start);
    start = i + 1;
    if (piece.empty()) continue;
    std::int32_t value = 0;
    try {
      value = TextToInt(piece);
    } catch (const EConvertError&) {
      box(AppText("ERROR"), AppTextF("Command is error:%s", {piece}));
      // SilentAbort leaves by exception, so the bytes gathered so far are discarded and never
      // returned.
      SilentAbort();
    }
    result += ByteOfNumber(value);
  }
  return result;
}

bool isnumeric(const AnsiString& text) {
  long double value = 0;
  return ScanFloat(text, value);
}

std::unique_ptr<TStringList> splitstr(const AnsiString& text, const AnsiString& separator) {
  auto list = std::make_unique<TStringList>();
  if (text.empty()) return list;
  // The leftmost occurrence in the rest, byte for byte (FindPos); the rest is tracked by its
  // offset, so splitting a long text stays linear.
  const std::string_view all(text);
  std::size_t rest = 0;
  if (!separator.empty()) {
    for (std::size_t at = all.find(separator, rest); at != std::string_view::npos;
         at = all.find(separator, rest)) {
      list->AddItem(AnsiString(all.substr(rest, at - rest)));
      rest = at + separator.size();
    }
  }
  // The last piece is added even when it is empty, so "a," split at "," gives "a" and "".
  list->AddItem(AnsiString(all.substr(rest)));
  return list;
}

namespace {

// Closes a listing on every way out.
struct ListingCloser {
  TSearchRec& rec;
  ~ListingCloser() { ListClose(rec); }
};

}  // namespace

std::unique_ptr<TStringList> findfiles(const AnsiString& folder, const AnsiString& extension) {
  auto list = std::make_unique<TStringList>();
  const AnsiString dir = (!folder.empty() && folder.back() == PathDelim)
                             ? TrimBlanks(folder)
                             : TrimBlanks(folder) + PathDelim;
  if (!FolderExists(dir)) return list;
  TSearchRec rec;
  // A failed first listing returns before the closer exists, so ListClose runs only for a listing
  // that opened.
  if (ListFirst(dir + "*", faAnyFile, rec) != 0) return list;
  const ListingCloser closer{rec};
  const AnsiString wanted = UpperAscii(extension);
  do {
    uihooks::ProcessMessages();
    if (rec.Name == "." || rec.Name == ".." || (rec.Attr & faDirectory) != 0) continue;
    const AnsiString path = dir + rec.Name;
    // The text ".*" is compared exactly as given; any other extension is matched against the
    // upper-cased wanted, which is computed once before the loop.
    if (extension == ".*" || UpperAscii(ExtensionPart(path)) == wanted) list->AddItem(path);
  } while (ListNext(rec) == 0);
  return list;
}
