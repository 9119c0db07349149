// The value grammar: the rules of the Preserves text syntax from `Value` down
// to the atoms, shared by the text reader and by grammars that embed values
// (the schema grammar).
#pragma once

#include "peg/peg.h"

namespace preserves {

// Adds the value rules to `g`: Value, Whitespace, Record, Collection,
// Sequence, Dictionary, Set, Atom, Embedded, BinaryValue, Boolean, Float,
// Double, SignedInteger, FloatNumber, IntegerNumber, String, StringChar,
// Backslash, EscapeSequence, ByteString, ByteStringQuoted, ByteStringChar,
// ByteStringPlainChar, ByteStringHex, ByteStringBase64, Base64Char, Symbol,
// SymbolStart, SymbolPunct, SymbolCont, NonAsciiChar, Utf8Char,
// QuotedSymbolChar, UnescapedChar.
//
// With `withActions` the rules build values: the match's user data must be a
// ParseStack (parse.h), and an annotation's value is dropped once read.
// Without, the rules only recognise text and make their value captures
// (Float's number, the quoted byte string's two, the hex and base64 bodies).
void addValueRules(peg::Grammar& g, bool withActions);

}  // namespace preserves
