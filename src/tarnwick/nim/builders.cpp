// The builders the generator makes its nodes with. They keep no state and
// place the nodes handed to them, never copies.
#include <stdexcept>
#include <utility>

#include "tarnwick/nim/nimast.h"

namespace tarnwick {

PNode nn(TNodeKind kind, const PNode* sons, size_t count) {
  NodeArena& arena = NodeArena::current();
  PNode n(arena.makeNode(kind));
  // Reached through sons() so that a payload kind fails as `add` does; the
  // node is new, so its arena is the current one.
  n->sons().assignFrom(sons, count, arena);
  return n;
}

PNode nn(TNodeKind kind, const std::vector<PNode>& sons) { return nn(kind, sons.data(), sons.size()); }

PNode nn(TNodeKind kind) { return nn(kind, nullptr, 0); }

PNode add(PNode node, PNode son) {
  SonList& sons = node->sons();
  if (node->flags() & nfShared) throw std::logic_error("a shared node is changed");
  if (sons.size() == sons.capacity()) {
    // A node just made grows in its arena, as nn's arrays are; the arrays
    // it leaves behind go with the arena too.
    NodeArena& arena = NodeArena::current();
    if (arena.madeLately(node.get()) && sons.capacity() < 1024) {
      sons.reserveIn(sons.capacity() < 4 ? 4 : size_t(sons.capacity()) * 2, arena);
    }
  }
  sons.push_back(std::move(son));
  return node;
}

PNode add(PNode node, const std::vector<PNode>& sons) {
  auto& s = node->sons();
  if (node->flags() & nfShared) throw std::logic_error("a shared node is changed");
  s.insert(s.end(), sons.begin(), sons.end());
  return node;
}

PNode ident(std::string_view text) {
  NodeArena& arena = NodeArena::current();
  const TIdent id{arena.intern(text)};
  PNode n(arena.makeNode(nkIdent));
  n->setIdent(&id);
  return n;
}

PNode exportIdent(std::string_view text) { return toExport(ident(text)); }

PNode newEmpty() { return newNode(nkEmpty); }

PNode preserveIdent() { return nn(nkBracketExpr, ident("Preserve"), ident("E")); }

PNode parameterize(PNode node, bool embeddable) {
  if (!embeddable) return node;
  return nn(nkBracketExpr, std::move(node), ident("E"));
}

PNode parameterize(const TypeSpec& spec) { return parameterize(spec.node, spec.embeddable); }

PNode accQuote(PNode node) { return nn(nkAccQuoted, std::move(node)); }

PNode toExport(PNode node) { return nn(nkPostfix, ident("*"), std::move(node)); }

void orEmbed(TypeSpec& spec, const TypeSpec& other) {
  spec.embeddable = spec.embeddable || other.embeddable;
}

PNode embeddingParams(bool embeddable) {
  if (!embeddable) return sharedEmpty();
  return nn(nkGenericParams, nn(nkIdentDefs, ident("E"), sharedEmpty(), ident("void")));
}

PNode identDef(const preserves::schemas::SchemaNode&, PNode name, PNode type, bool embeddable) {
  // Bracket expressions are already parameterized (or are seq/TableRef of
  // parameterized types) and tuples cannot take one: never seq[...][E].
  if (embeddable && type->kind() != nkBracketExpr && type->kind() != nkTupleTy) {
    type = nn(nkBracketExpr, std::move(type), ident("E"));
  }
  return nn(nkIdentDefs, std::move(name), std::move(type), sharedEmpty());
}

PNode identDef(const preserves::schemas::SchemaNode& sn, PNode name, const TypeSpec& spec) {
  return identDef(sn, std::move(name), spec.node, spec.embeddable);
}

}  // namespace tarnwick
