#pragma once
// Items of the window's lists with their GBK bytes kept beside the shown text.
//
// How it works: each item shows its text decoded from GBK and keeps the original bytes as item
// data, so a name or value that is not valid GBK (a port link named in UTF-8, a model value of
// binary garbage) comes back byte for byte when it is picked. A text the operator typed into an
// editable list has no item behind it and is taken from the shown text.
#include "support/ansistring.h"

class QComboBox;
class TStringList;

// Replaces the items of combo by those of items (signals of combo are not blocked here).
void FillComboItems(QComboBox* combo, const TStringList& items);
void AddComboItem(QComboBox* combo, const AnsiString& text);

// The list's current text as GBK bytes: the picked item's bytes while the shown text is that
// item's, otherwise the shown text converted. Empty when nothing is picked or typed.
AnsiString ComboText(const QComboBox* combo);
