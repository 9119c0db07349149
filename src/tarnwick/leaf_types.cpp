// The small mappings everything else names types and fields with: type
// names, the normalised identifiers, the types of literal values and of
// patterns that are named rather than built, and the field names of nodes.
#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

using namespace preserves::schemas;
using preserves::Preserve;

namespace {

PNode bracket(const char* name, PNode arg) { return nn(nkBracketExpr, ident(name), std::move(arg)); }

// The symbol text of a record's label; a record labelled otherwise has no
// Nim name and no pragma text.
const std::string& recordLabelText(const SchemaNode& record) {
  const auto& nodes = record->nodes();
  if (nodes.empty()) {
    throw errors::AssertionDefect(std::string("no ident for ") + kindName(record->kind()) + " " +
                                  toString(record));
  }
  const SchemaNode& label = nodes[0];
  if (label->kind() != snkLiteral || label->value().kind() != preserves::pkSymbol) {
    throw errors::AssertionDefect("no Nim literal for " + toString(label));
  }
  return label->value().asSymbol();
}

}  // namespace

std::string typeName(std::string_view defName) {
  std::string name(defName);
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return name;
}

// Nim's own identifier rule, so a normalised label is its Nim key too.
std::string normalize(std::string_view text) { return nimIdentKey(text); }

PNode quotedName(std::string_view text) {
  // A text that cannot stand between back-quotes would end the quote early
  // or be joined into another name, and the module would not compile.
  if (!canBackQuote(text)) throw errors::ValueError("cannot write as a Nim name: " + std::string(text));
  return accQuote(ident(text));
}

const std::string& recordLabel(const SchemaNode& record) { return recordLabelText(record); }

bool literalTakesE(const Preserve& value) {
  switch (value.kind()) {
    case preserves::pkRecord: case preserves::pkSequence: case preserves::pkSet:
    case preserves::pkDictionary: case preserves::pkEmbedded:
      return true;
    default:
      return false;
  }
}

// A type holding Preserve[E] takes E like any other: the enclosing type
// must declare it, or E is undeclared there.
TypeSpec nimTypeOfLiteral(const Preserve& value) {
  switch (value.kind()) {
    case preserves::pkBoolean: return {ident("bool"), false};
    case preserves::pkFloat: return {ident("float32"), false};
    case preserves::pkDouble: return {ident("float64"), false};
    case preserves::pkSignedInteger: return {ident("BiggestInt"), false};
    case preserves::pkBigInteger: return {ident("BigInt"), false};
    case preserves::pkString: return {ident("string"), false};
    case preserves::pkByteString: return {bracket("seq", ident("byte")), false};
    case preserves::pkSymbol: return {ident("string"), false};
    case preserves::pkRecord: return {preserveIdent(), true};
    case preserves::pkSequence: return {bracket("seq", preserveIdent()), true};
    case preserves::pkSet: return {bracket("HashSet", preserveIdent()), true};
    case preserves::pkDictionary:
      return {nn(nkBracketExpr, ident("TableRef"), preserveIdent(), preserveIdent()), true};
    case preserves::pkEmbedded: return {ident("E"), true};
  }
  return {preserveIdent(), false};
}

TypeSpec typeIdent(const Schema& scm, const SchemaNode& node) {
  switch (node->kind()) {
    case snkAtom:
      switch (node->atom()) {
        case akBool: return {ident("bool"), false};
        case akFloat: return {ident("float32"), false};
        case akDouble: return {ident("float64"), false};
        case akInt: return {ident("BiggestInt"), false};
        case akString: return {ident("string"), false};
        case akBytes: return {bracket("seq", ident("byte")), false};
        case akSymbol: return {ident("string"), false};
      }
      break;
    case snkNamed:
      return typeIdent(scm, node->pattern());
    case snkRef: {
      const auto& path = node->refPath();
      if (path.size() == 1) {
        const SchemaNode& def = definitionNamed(scm, path[0]);
        // A constant has no type of its own, also when it only names
        // another constant: it is held as its literal's type.
        if (isConstDefinition(scm, path[0], def)) {
          return nimTypeOfLiteral(resolveLocalRefsInPlace(scm, def)->value());
        }
        // Named as the definition's type is declared.
        return {ident(typeName(path[0])), isEmbeddableDefinition(scm, path[0], def)};
      }
      PNode n = ident(path.back());
      for (size_t i = path.size() - 1; i-- > 0;) n = nn(nkDotExpr, ident(path[i]), n);
      return {n, false};
    }
    case snkOr: case snkAnd: case snkAlt: case snkAny: case snkEmbedded: case snkLiteral:
    case snkSequenceOf: case snkSetOf: case snkDictOf: case snkRecord: case snkTuple:
    case snkVariableTuple: case snkDictionary:
      break;
  }
  return {preserveIdent(), true};
}

PNode ident(const SchemaNode& node) {
  switch (node->kind()) {
    case snkAlt: {
      std::string text = normalize(node->altLabel());
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
      return quotedName(text);
    }
    case snkLiteral:
      return quotedName(preserves::toString(node->value()));
    case snkRecord:
      return quotedName(recordLabelText(node));
    case snkVariableTuple: case snkDictionary:
      return accQuote(ident("data"));
    case snkNamed:
      return quotedName(node->name());
    case snkOr: case snkAnd: case snkAny: case snkAtom: case snkEmbedded: case snkSequenceOf:
    case snkSetOf: case snkDictOf: case snkTuple: case snkRef:
      break;
  }
  throw errors::AssertionDefect(std::string("no ident for ") + kindName(node->kind()) + " " +
                                toString(node));
}

}  // namespace tarnwick
