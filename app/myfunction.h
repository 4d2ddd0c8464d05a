#pragma once
// Text helpers of the window: fill text, decimal byte lists, the number test, splitting at a
// separator and listing the files of a folder with one extension. Free routines without state;
// every text is bytes in the ANSI code page (GBK).
#include <cstdint>
#include <functional>
#include <memory>

#include "support/ansistring.h"
#include "support/stringlist.h"

// text right-justified in a field of width bytes (never cut), every blank of the result then
// replaced by fill. Empty when width is below 1.
AnsiString fillstr(const AnsiString& text, std::int32_t width, const AnsiString& fill);

// The comma-separated decimal byte numbers of list as bytes (low eight bits of each; empty pieces
// skipped; blanks are not removed). A piece that is not an integer shows the box "ERROR" /
// "Command is error:" + piece and ends the whole operation with the silent abort (EAbort): no
// partial result is ever returned.
AnsiString numstobytes(const AnsiString& list);
// The same, with the box shown by box(title, text) instead (the interpreter shows it through its
// host).
AnsiString numstobytes(const AnsiString& list,
                       const std::function<void(const AnsiString&, const AnsiString&)>& box);

// True exactly when the whole text is a floating-point number (ScanFloat). Raises EOverflow for a
// number beyond the extended range, such as "1e5000".
bool isnumeric(const AnsiString& text);

// The parts of text between occurrences of separator, untrimmed, empty parts included; no items for
// the empty text; one item (the text) when separator is empty or absent.
std::unique_ptr<TStringList> splitstr(const AnsiString& text, const AnsiString& separator);

// Full paths of the files (not folders) in folder whose extension equals extension without ASCII
// letter case (".*": every file), in the file system's order. "/" is appended to the trimmed folder
// text when the text does not end in "/". Before each entry the window handles its pending
// messages (uihooks::ProcessMessages). A missing folder or an empty listing gives an empty list.
std::unique_ptr<TStringList> findfiles(const AnsiString& folder, const AnsiString& extension);
