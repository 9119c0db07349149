// The type by which a generated module holds a value of a pattern: chosen by
// the pattern's kind, with the fields of records, tuples and dictionaries
// typed in place and an or-pattern made an enumeration or a variant object
// whose kind enumeration and member types are registered before it.
#include "errors/errors.h"
#include "tarnwick/generator.h"
#include "tarnwick/nim/builders_schema.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// Patterns nest only as deep as the reader's stacks allow (a few hundred
// levels); trees built otherwise are refused here rather than running the
// process stack out in the recursion below or in the renderer.
constexpr int kMaxTypeDepth = 1000;

// An element, key or value type with E given where it takes one: a type
// name takes it as an argument, while a bracket or tuple type has it inside
// already and cannot take another (`seq[HashedSet[Preserve[E]][E]]`).
PNode elementType(const TypeSpec& t) {
  if (t.node->kind() == nkBracketExpr || t.node->kind() == nkTupleTy) return t.node;
  return parameterize(t);
}

// toString of a field name that `ident` made: always one identifier between
// back-quotes, so its text is known without a rendering.
std::string fieldText(const PNode& f) {
  const std::string& text = f->sons()[0]->ident()->s;
  std::string out;
  out.reserve(text.size() + 2);
  out += '`';
  out += text;
  out += '`';
  return out;
}

struct Typer {
  const Schema& scm;
  TypeRegistry& types;
  int depth = 0;

  // `unmade`: the caller has just claimed `name`, so no type of it is made.
  TypeSpec typeOf(const SchemaNode& pattern, const std::string& name, bool unmade = false);
  TypeSpec nested(const SchemaNode& pattern, const std::string& name);
  TypeSpec record(const SchemaNode& pattern);
  TypeSpec tuple(const SchemaNode& pattern);
  TypeSpec variant(const SchemaNode& pattern, const std::string& name);
};

// A type that a field, an element or a tail is declared with. An object or
// enumeration type can only stand on the right of a type definition, which
// such a position does not have.
TypeSpec Typer::nested(const SchemaNode& pattern, const std::string& name) {
  TypeSpec t = typeOf(pattern, name);
  switch (t.node->kind()) {
    case nkRefTy: case nkObjectTy:
      throw errors::ValueError("no Nim type for a record nested in another pattern: " +
                               toString(pattern));
    case nkEnumTy:
      throw errors::ValueError("no Nim type for alternatives nested in another pattern: " +
                               toString(pattern));
    default:
      return t;
  }
}

TypeSpec Typer::typeOf(const SchemaNode& pattern, const std::string& name, bool unmade) {
  // A name made already is its type, whatever the pattern. A field's
  // back-quoted name is only looked for when such a name was ever made.
  if (!name.empty() && !unmade && types.mayHold(name)) {
    if (const TypeSpec* made = types.find(name)) return *made;
  }
  if (++depth > kMaxTypeDepth) {
    throw errors::ValueError("pattern nested deeper than " + std::to_string(kMaxTypeDepth) +
                             " levels");
  }
  TypeSpec result;
  switch (pattern->kind()) {
    case snkOr:
      result = variant(pattern, name);
      break;
    case snkAny:
      result = {ident("Preserve"), true};
      break;
    case snkAtom: case snkRef:
      result = typeIdent(scm, pattern);
      break;
    case snkEmbedded:
      result = typeOf(pattern->embed(), "");
      break;
    case snkLiteral:
      result = nimTypeOfLiteral(pattern->value());
      break;
    case snkNamed:
      result = typeOf(pattern->pattern(), name, unmade);
      break;
    case snkSequenceOf: case snkSetOf: {
      TypeSpec t = nested(child(pattern), "");
      result = {nn(nkBracketExpr, ident(pattern->kind() == snkSequenceOf ? "seq" : "HashedSet"),
                   elementType(t)),
                t.embeddable};
      break;
    }
    case snkDictOf: {
      TypeSpec k = nested(pattern->nodes().at(0), "");
      TypeSpec v = nested(pattern->nodes().at(1), "");
      result = {nn(nkBracketExpr, ident("TableRef"), elementType(k), elementType(v)),
                k.embeddable || v.embeddable};
      break;
    }
    case snkRecord:
      result = record(pattern);
      break;
    case snkTuple: case snkVariableTuple: case snkDictionary:
      result = tuple(pattern);
      break;
    case snkAnd: case snkAlt: {
      PNode comment = newNode(nkCommentStmt);
      comment->setComment(std::string("Missing type generator for ") + kindName(pattern->kind()) +
                          " " + toString(pattern));
      result = {comment, false};
      break;
    }
  }
  --depth;
  return result;
}

TypeSpec Typer::record(const SchemaNode& pattern) {
  recordLabel(pattern);  // a record without a symbol label has no Nim name
  const auto& nodes = pattern->nodes();
  if (nodes.size() < 2) {
    return {nn(nkObjectTy, sharedEmpty(), sharedEmpty(), nn(nkRecList, nn(nkDiscardStmt, sharedEmpty()))),
            false};
  }
  TypeSpec result;
  PNode fields = newNode(nkRecList);
  NimNames names("fields");
  for (size_t i = 1; i < nodes.size(); ++i) {
    PNode f = ident(nodes[i]);
    names.add(f->sons()[0]->ident()->s);
    TypeSpec t = nested(nodes[i], fieldText(f));
    orEmbed(result, t);
    add(fields, identDef(nodes[i], toExport(f), t));
  }
  result.node = nn(nkRefTy, nn(nkObjectTy, sharedEmpty(), sharedEmpty(), fields));
  return result;
}

TypeSpec Typer::tuple(const SchemaNode& pattern) {
  TypeSpec result{newNode(nkTupleTy), false};
  const auto& nodes = pattern->nodes();
  NimNames names("fields");
  auto field = [&](const SchemaNode& fieldNode, PNode f, TypeSpec t) {
    names.add(f->sons()[0]->ident()->s);
    orEmbed(result, t);
    add(result.node, identDef(fieldNode, std::move(f), t));
  };
  switch (pattern->kind()) {
    case snkTuple:
      for (const SchemaNode& element : nodes) field(element, ident(element), nested(element, ""));
      break;
    case snkVariableTuple:
      for (size_t i = 0; i < nodes.size(); ++i) {
        PNode f = ident(nodes[i]);
        TypeSpec t = nested(nodes[i], "");
        if (i + 1 == nodes.size()) t.node = nn(nkBracketExpr, ident("seq"), elementType(t));
        field(nodes[i], std::move(f), t);
      }
      break;
    default:  // snkDictionary: key literals and value patterns alternating
      for (size_t i = 0; i + 1 < nodes.size(); i += 2) {
        PNode f = ident(nodes[i]);
        std::string fieldName = fieldText(f);
        field(nodes[i + 1], std::move(f), nested(nodes[i + 1], fieldName));
      }
      break;
  }
  return result;
}

TypeSpec Typer::variant(const SchemaNode& pattern, const std::string& name) {
  if (isSymbolEnum(scm, pattern)) return {toEnumTy(pattern), false};

  TypeSpec result;
  const std::string enumName = normalize(name) + "Kind";
  // The kind enumeration comes before the member types in the type section.
  // A type of that name made before would be taken for it.
  types.claim(enumName, "the kind enumeration of ", name);
  types.put(enumName, TypeSpec{toEnumDef(enumName, pattern), false});
  PNode recCase = nn(nkRecCase, nn(nkIdentDefs, exportIdent("kind"), ident(enumName), sharedEmpty()));
  NimNames fields("branch fields");
  fields.add("kind", "the discriminator kind");
  for (const SchemaNode& bn : pattern->nodes()) {
    if (bn->kind() != snkAlt) {
      throw errors::AssertionDefect(std::string("`bn.kind == snkAlt` ") + kindName(bn->kind()));
    }
    if (name.empty()) {
      throw errors::AssertionDefect("`name != \"\"`  no name for " + toString(pattern));
    }
    const SchemaNode& branch = bn->altBranch();
    const bool constant = isConst(scm, branch);
    TypeSpec member;
    if (branch->kind() == snkRef) {
      member = typeIdent(scm, branch);
    } else {
      const std::string memberName = name + normalize(bn->altLabel());
      if (isNimIdentifier(memberName)) {
        types.claim(memberName, "a member type of ", name);
        TypeSpec t = typeOf(branch, memberName, true);
        types.put(memberName, TypeSpec{typeDef(branch, memberName, t.node, t.embeddable), t.embeddable});
        member = {ident(memberName), t.embeddable};
      } else if (!constant) {
        // A constant alternative never holds its member; any other needs it.
        throw errors::ValueError("no Nim type name for the alternative " + std::string(bn->altLabel()) +
                                 " of " + name + ": " + memberName);
      }
    }
    orEmbed(result, member);

    PNode recList = newNode(nkRecList);
    if (constant) {
      add(recList, nn(nkDiscardStmt, sharedEmpty()));
    } else {
      PNode f = ident(bn);
      fields.add(f->sons()[0]->ident()->s, bn->altLabel());
      add(recList, identDef(bn, toExport(f), member));
    }
    add(recCase, nn(nkOfBranch, nn(nkDotExpr, ident(enumName), quotedName(normalize(bn->altLabel()))),
                    recList));
  }
  result.node = nn(nkRefTy, nn(nkObjectTy, sharedEmpty(), sharedEmpty(), nn(nkRecList, recCase)));
  return result;
}

}  // namespace

TypeSpec nimTypeOf(const Schema& scm, TypeRegistry& types, const SchemaNode& pattern,
                   const std::string& name) {
  Typer typer{scm, types};
  return typer.typeOf(pattern, name);
}

TypeSpec nimTypeOfClaimed(const Schema& scm, TypeRegistry& types, const SchemaNode& pattern,
                          const std::string& name) {
  Typer typer{scm, types};
  return typer.typeOf(pattern, name, true);
}

}  // namespace tarnwick
