#pragma once
// The display's address, for the {ADDR} field of the command language (app/bracefield.h): a number
// 0..255 from the model's Address= key (app/displaymodel.h), from ledsend --address or from the
// window's address box.
//
// How it works: the text is read as the command language reads numbers (decimal, or hexadecimal
// with "0x": "26", "0x1A"; blanks around it are ignored). An empty text is the default address 0.
// A text that is no number from 0 to 255 is kept as it is in Bad, so that a field that needs the
// address can say which value is wrong instead of writing some other address.
//
// Nothing here raises.
#include "support/ansistring.h"

struct TDisplayAddress {
  int Value = 0;   // 0..255 when Bad is empty
  AnsiString Bad;  // the text that is no address; empty when Value holds

  bool operator==(const TDisplayAddress&) const = default;
};

TDisplayAddress ParseDisplayAddress(const AnsiString& text);
