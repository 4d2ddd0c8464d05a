#pragma once
// Texts crossing the window boundary: the tool's texts are GBK bytes, Qt's are UTF-16. Every text
// that a control shows or returns passes through these two conversions (support/codepage.h), so
// no code page guessing happens anywhere else in the window.
#include <QString>

#include "app/apptext.h"
#include "support/ansistring.h"
#include "support/codepage.h"

// GBK bytes to a QString (a byte sequence that is not GBK shows as U+FFFD).
inline QString ToQ(const AnsiString& text) { return QString::fromStdU16String(GbkToUtf16(text)); }

// A QString to GBK bytes (a character GBK lacks becomes "?").
inline AnsiString FromQ(const QString& text) { return Utf16ToGbk(text.toStdU16String()); }

// A text written in this source file (UTF-8) as the GBK bytes the tool uses.
inline AnsiString Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// A window text in the operator's language: msgid (UTF-8) through the catalogue (app/apptext.h).
inline QString Tr(const char* msgid) { return ToQ(AppText(msgid)); }
