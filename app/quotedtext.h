#pragma once
// A quoted text of the command language: 'ABC', with '' standing for one quote inside it.
//
// How it works: the text runs from the opening quote to the first quote that is not doubled, and
// its doubled quotes are then replaced by single ones. The command interpreter
// (app/commandsender.cpp) and the reply patterns (app/replyrule.cpp) both read quoted texts here,
// so both read the same bytes from the same text.
//
// Fails only for a quote that is never closed: the call returns false and changes nothing.
#include <string_view>

#include "support/ansistring.h"

// rest starts with "'". On success text holds the bytes between the quotes with "''" made "'",
// rest has lost the quoted text (both quotes included), and the result is true. For a quote that
// is never closed the result is false and rest and text are unchanged.
bool TakeQuotedText(std::string_view& rest, AnsiString& text);
