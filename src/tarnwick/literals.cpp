// Literal values of a schema as expressions and tests of generated code: the
// value a node stands for, the expression that rebuilds it as a Preserve[E],
// a record label's symbol, and the test that a value equals a literal.
#include <cmath>
#include <optional>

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

// A value of a kind that Nim writes as a literal of its own: its kind's
// name, the Preserve field holding it and that literal, a string's made by
// STRINGLIT.
struct AtomLiteral {
  const char* kind;
  const char* field;
  PNode payload;
};

template <typename StringLit>
std::optional<AtomLiteral> atomLiteral(const Preserve& value, StringLit stringLit) {
  switch (value.kind()) {
    case preserves::pkBoolean:
      return AtomLiteral{"pkBoolean", "bool", boolIdent(value.asBool())};
    case preserves::pkFloat:
      checkFinite(value, value.asFloat());
      return AtomLiteral{"pkFloat", "float", newFloatNode(nkFloat32Lit, value.asFloat())};
    case preserves::pkDouble:
      checkFinite(value, value.asDouble());
      return AtomLiteral{"pkDouble", "double", newFloatNode(nkFloat64Lit, value.asDouble())};
    case preserves::pkSignedInteger:
      return AtomLiteral{"pkSignedInteger", "int", newIntNode(nkInt64Lit, value.asInt())};
    case preserves::pkString:
      return AtomLiteral{"pkString", "string", stringLit(value.asString())};
    case preserves::pkSymbol:
      return AtomLiteral{"pkSymbol", "symbol", newStrNode(nkStrLit, value.asSymbol())};
    default:
      return std::nullopt;
  }
}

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
  if (auto atom = atomLiteral(value, textLiteral)) {
    return nn(nkObjConstr, preserveIdent(), colon("kind", ident(atom->kind)),
              colon(atom->field, std::move(atom->payload)));
  }
  // Rebuilt at run time by the library's reader from the text form.
  if (value.kind() == preserves::pkByteString) {
    return nn(nkCall, ident("parsePreserves"), textLiteral(preserves::toString(value)));
  }
  // A big integer, a compound or an embedded value.
  refuseLiteral(value);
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
  auto atom = atomLiteral(value, [](const std::string& text) { return newStrNode(nkStrLit, text); });
  // No payload comparison would tell other values apart correctly (big
  // integers, byte strings, compound and embedded values): a test that could
  // pass for an unequal value is worse than none.
  if (!atom) refuseLiteral(value);
  PNode kindTest = nn(nkInfix, ident("=="), nn(nkDotExpr, left, ident("kind")), ident(atom->kind));
  PNode payloadTest =
      nn(nkInfix, ident("=="), nn(nkDotExpr, left, ident(atom->field)), std::move(atom->payload));
  return nn(nkInfix, ident("and"), std::move(kindTest), std::move(payloadTest));
}

}  // namespace tarnwick
