// Literal values of a schema as expressions and tests of generated code: the
// value a node stands for, the expression that rebuilds it as a Preserve[E],
// a record label's symbol, and the test that a value equals a literal.
#include <cmath>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;
using preserves::Preserve;

namespace {

[[noreturn]] void refuseLiteral(const Preserve& value) {
  throw errors::ValueError("refusing to convert to a literal: " + preserves::toString(value));
}

// Nim has no literal for a NaN or an infinity: `nan'f64` would be read as
// an identifier with a suffix.
void checkFinite(const Preserve& value, double v) {
  if (!std::isfinite(v)) refuseLiteral(value);
}

PNode colon(const char* name, PNode value) {
  return nn(nkExprColonExpr, ident(name), std::move(value));
}

PNode boolIdent(bool b) { return ident(b ? "true" : "false"); }

}  // namespace

PNode textLiteral(const std::string& text) {
  // Nim's lexer ends a triple-quoted string at the first three quotes, ends
  // the file at a NUL, reads a carriage return as a line feed and drops a
  // first line of blanks; such texts go into an escaped literal so that they
  // reach the program unchanged.
  bool raw = text.find("\"\"\"") == std::string::npos &&
             text.find('\0') == std::string::npos && text.find('\r') == std::string::npos;
  if (raw) {
    size_t i = text.find_first_not_of(" \t");
    if (i != std::string::npos && text[i] == '\n') raw = false;
  }
  return newStrNode(raw ? nkTripleStrLit : nkStrLit, text);
}

Preserve literal(const Schema& scm, const SchemaNode& sn) {
  SchemaNode node = resolveLocalRefs(scm, sn);
  if (node->kind() != snkLiteral) {
    throw errors::AssertionDefect("not convertable to a literal: " + toString(node));
  }
  return node->value();
}

PNode literalToPreserveCall(const Preserve& value) {
  const char* kind = nullptr;
  const char* field = nullptr;
  PNode payload;
  switch (value.kind()) {
    case preserves::pkBoolean:
      kind = "pkBoolean", field = "bool", payload = boolIdent(value.asBool());
      break;
    case preserves::pkFloat:
      checkFinite(value, value.asFloat());
      kind = "pkFloat", field = "float", payload = newFloatNode(nkFloat32Lit, value.asFloat());
      break;
    case preserves::pkDouble:
      checkFinite(value, value.asDouble());
      kind = "pkDouble", field = "double", payload = newFloatNode(nkFloat64Lit, value.asDouble());
      break;
    case preserves::pkSignedInteger:
      kind = "pkSignedInteger", field = "int", payload = newIntNode(nkInt64Lit, value.asInt());
      break;
    case preserves::pkString:
      kind = "pkString", field = "string", payload = textLiteral(value.asString());
      break;
    case preserves::pkSymbol:
      kind = "pkSymbol", field = "symbol", payload = newStrNode(nkStrLit, value.asSymbol());
      break;
    case preserves::pkByteString:
      // Rebuilt at run time by the library's reader from the text form.
      return nn(nkCall, ident("parsePreserves"), textLiteral(preserves::toString(value)));
    case preserves::pkBigInteger: case preserves::pkRecord: case preserves::pkSequence:
    case preserves::pkSet: case preserves::pkDictionary: case preserves::pkEmbedded:
      refuseLiteral(value);
  }
  return nn(nkObjConstr, preserveIdent(), colon("kind", ident(kind)),
            colon(field, std::move(payload)));
}

PNode nimLit(const Schema& /*scm*/, const SchemaNode& sn) {
  if (sn->kind() != snkLiteral) {
    throw errors::AssertionDefect("`sn.kind == snkLiteral` " + toString(sn));
  }
  if (sn->value().kind() != preserves::pkSymbol) {
    throw errors::AssertionDefect("no Nim literal for " + toString(sn));
  }
  return nn(nkCall, nn(nkBracketExpr, ident("symbol"), ident("E")),
            newStrNode(nkStrLit, sn->value().asSymbol()));
}

PNode compareLiteral(const PNode& left, const Preserve& value) {
  const char* kind = nullptr;
  const char* field = nullptr;
  PNode lit;
  switch (value.kind()) {
    case preserves::pkBoolean:
      kind = "pkBoolean", field = "bool", lit = boolIdent(value.asBool());
      break;
    case preserves::pkFloat:
      checkFinite(value, value.asFloat());
      kind = "pkFloat", field = "float", lit = newFloatNode(nkFloat32Lit, value.asFloat());
      break;
    case preserves::pkDouble:
      checkFinite(value, value.asDouble());
      kind = "pkDouble", field = "double", lit = newFloatNode(nkFloat64Lit, value.asDouble());
      break;
    case preserves::pkSignedInteger:
      kind = "pkSignedInteger", field = "int", lit = newIntNode(nkInt64Lit, value.asInt());
      break;
    case preserves::pkString:
      kind = "pkString", field = "string", lit = newStrNode(nkStrLit, value.asString());
      break;
    case preserves::pkSymbol:
      kind = "pkSymbol", field = "symbol", lit = newStrNode(nkStrLit, value.asSymbol());
      break;
    // No payload comparison would tell these values apart correctly: a test
    // that could pass for an unequal value is worse than none.
    case preserves::pkBigInteger: case preserves::pkByteString: case preserves::pkRecord:
    case preserves::pkSequence: case preserves::pkSet: case preserves::pkDictionary:
    case preserves::pkEmbedded:
      refuseLiteral(value);
  }
  PNode kindTest = nn(nkInfix, ident("=="), nn(nkDotExpr, left, ident("kind")), ident(kind));
  PNode payloadTest = nn(nkInfix, ident("=="), nn(nkDotExpr, left, ident(field)), std::move(lit));
  return nn(nkInfix, ident("and"), std::move(kindTest), std::move(payloadTest));
}

}  // namespace tarnwick
