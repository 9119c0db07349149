/*
 * Adds the rules of the text syntax to a grammar the caller supplies, as two rule texts. The rule
 * for a value stands apart because it alone differs between building values and only recognising
 * text: its placeholder becomes an action call or nothing. The other rules are the same for both,
 * and actions are bound once both texts are in.
 */
#include "preserves/parse/value_grammar.h"

#include <string>

#include "preserves/parse/actions.h"

namespace preserves {

namespace {

// Value's annotation form; with actions, the annotation's entry is dropped
// between the two values (an inline step, so it costs no stack entry).
constexpr const char* kValueRule = R"(
  Value <- Whitespace (Record / Collection / Atom / Embedded / BinaryValue)
         / Whitespace "@" Value ANNOTATION Value
         / Whitespace ";" @0x0A Value
)";

// Alternatives are tried in order and the first match wins, so longer forms precede their own
// prefixes: with Double ahead of Float, 1.5f would stop at 1.5 and leave the f. An integer ends
// after a leading 0, so [012] holds 0 and 12. The reader in fast.cpp follows these rules by hand,
// so a change here must be made there too.
constexpr const char* kValueRules = R"(
  Whitespace <- {0x09 0x0A 0x0D 0x20 ","}*
  Record <- "<" Value Value* Whitespace ">"
  Collection <- Sequence / Dictionary / Set
  Sequence <- "[" Whitespace (Value Whitespace)* "]"
  Dictionary <- "{" Whitespace (Value Whitespace ":" Whitespace Value Whitespace)* "}"
  Set <- "#{" Whitespace (Value Whitespace)* "}"
  Atom <- Boolean / Float / Double / SignedInteger / String / ByteString / Symbol
  Embedded <- "#!" Value
  BinaryValue <- "#=" Whitespace ByteString

  Boolean <- "#f" / "#t"
  Float <- >FloatNumber "f"
  Double <- FloatNumber
  SignedInteger <- IntegerNumber
  FloatNumber <- IntegerNumber ("." Digit+ "e" {"+" "-"}? Digit+ / "." Digit+ / "e" {"+" "-"}? Digit+)
  IntegerNumber <- "-"? ("0" / {0x31-0x39} Digit*)
  String <- 0x22 (StringChar / Backslash {0x20-0xFF})* 0x22
  StringChar <- {0x20-0x21 0x23-0x5B 0x5D-0xFF}
  Backslash <- 0x5C
  EscapeSequence <- Backslash ({0x22 0x5C "b" "f" "n" "r" "t" "{" "|"} / "u" Xdigit Xdigit Xdigit Xdigit)
  ByteString <- ByteStringQuoted / ByteStringHex / ByteStringBase64
  ByteStringQuoted <- "#" >(0x22 >(ByteStringChar*) 0x22)
  ByteStringChar <- ByteStringPlainChar / EscapeSequence / Backslash "x" Xdigit Xdigit
  ByteStringPlainChar <- {0x20-0x21 0x23-0x5B 0x5D-0x7E}
  ByteStringHex <- "#x" 0x22 Whitespace >((Xdigit Xdigit Whitespace)*) 0x22
  ByteStringBase64 <- "#[" Whitespace >((Base64Char Whitespace)*) "]"
  Base64Char <- {"+" "-" 0x2F-0x39 "=" 0x41-0x5A "_" 0x61-0x7A}
  Symbol <- SymbolStart SymbolCont* / "|" QuotedSymbolChar* "|"
  SymbolStart <- Alpha / SymbolPunct / NonAsciiChar
  SymbolPunct <- {"!" "$" "%" "&" "*" "+" "." "/" "=" "?" "^" "_" "~"}
  SymbolCont <- Alpha / SymbolPunct / NonAsciiChar / Digit / "-"
  NonAsciiChar <- !{0x00-0x7F} Utf8Char
  Utf8Char <- {0x00-0x7F} / {0xC2-0xDF} {0x80-0xBF} / {0xE0-0xEF} {0x80-0xBF} {0x80-0xBF}
            / {0xF0-0xF4} {0x80-0xBF} {0x80-0xBF} {0x80-0xBF}
  QuotedSymbolChar <- UnescapedChar / EscapeSequence
  UnescapedChar <- !EscapeSequence !"|" Utf8Char
)";

}  // namespace

void addValueRules(peg::Grammar& g, bool withActions) {
  std::string value = kValueRule;
  // 10 is the length of the placeholder. The edit works on a copy, so the constant serves both
  // variants; were the placeholder renamed, find would give npos and replace would throw.
  value.replace(value.find("ANNOTATION"), 10, withActions ? "%dropAnnotation" : "");
  g.rules(value);
  g.rules(kValueRules);
  if (withActions) bindValueActions(g);
}

}  // namespace preserves
