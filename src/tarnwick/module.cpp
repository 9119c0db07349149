// One schema becomes one module: the imports, one type section, the
// procedures of each definition, then `$` and `encode` over the union of the
// definitions' types. Written to a file, each definition's part is rendered
// as soon as it is made, so that memory holds one definition's nodes at a
// time rather than the module's.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "errors/errors.h"
#include "tarnwick/files.h"
#include "tarnwick/generator.h"
#include "tarnwick/hash_index.h"
#include "tarnwick/tarnwick.h"
#include "tarnwick/text_chunks.h"

namespace tarnwick {

using namespace preserves::schemas;

namespace {

// The definition's own entry of the type section.
PNode definitionType(const SchemaNode& def, const std::string& name, const TypeSpec& type) {
  if (def->kind() == snkAtom) {
    return nn(nkTypeDef, exportIdent(name), sharedEmpty(), nn(nkDistinctTy, type.node));
  }
  if (def->kind() == snkRecord) return typeDef(def, name, type.node, type.embeddable);
  if (type.node->kind() == nkEnumTy) {
    return nn(nkTypeDef, nn(nkPragmaExpr, exportIdent(name), nn(nkPragma, ident("pure"))),
              sharedEmpty(), type.node);
  }
  return typeDef(def, name, type.node, type.embeddable);
}

// `NAME`*[E](x: UNION): RESULT = CALLEE(toPreserve(x, E))
PNode seqOfBytes() { return nn(nkBracketExpr, ident("seq"), ident("byte")); }

PNode unionProc(const std::string& name, PNode result, const PNode& unionType,
                const std::string& callee) {
  PNode generics = nn(nkGenericParams, nn(nkIdentDefs, ident("E"), sharedEmpty(), sharedEmpty()));
  PNode params =
      nn(nkFormalParams, std::move(result), nn(nkIdentDefs, ident("x"), unionType, sharedEmpty()));
  PNode body = nn(nkStmtList, nn(nkCall, ident(callee),
                                 nn(nkCall, ident("toPreserve"), ident("x"), ident("E"))));
  return nn(nkProcDef, toExport(accQuote(ident(name))), sharedEmpty(), std::move(generics),
            std::move(params), sharedEmpty(), sharedEmpty(), std::move(body));
}

// The name of a procedure that takes no parameters, or null: such
// procedures are told apart by their names alone.
const std::string* parameterlessName(const PNode& proc) {
  if (proc->sons()[3]->len() != 1) return nullptr;
  PNode name = proc->sons()[0]->sons()[1];
  if (name->kind() == nkAccQuoted) name = name->sons()[0];
  return &name->ident()->s;
}

// The parameterless procedures' names, each with its definition: a second
// name that Nim takes for one of them is refused as NimNames refuses it.
// The procedures' nodes go before the module is done, so their names are
// kept here, one after another; the definitions' names are the schema's.
class ParameterlessNames {
 public:
  void add(const std::string& proc, const std::string& def) {
    auto [held, inserted] = index_.insert(nimKeyHash(proc), uint32_t(entries_.size()),
                                          [&](uint32_t i) { return nimKeysEqual(name(entries_[i]), proc); });
    if (inserted) {
      entries_.push_back({keep(proc), uint32_t(proc.size()), &def});
      return;
    }
    throw errors::ValueError("procedures " + shown(name(entries_[held]), *entries_[held].def) +
                             " and " + shown(proc, def) + " are one Nim identifier");
  }

 private:
  struct Entry {
    const char* at;
    uint32_t size;
    const std::string* def;
  };
  static std::string_view name(const Entry& e) { return {e.at, e.size}; }
  static std::string shown(std::string_view proc, const std::string& def) {
    return std::string(proc) + " (definition " + def + ")";
  }
  const char* keep(std::string_view name) {
    if (name.size() > UINT32_MAX) throw std::length_error("procedure name too long");
    return text_.keep(name);
  }
  TextChunks text_;
  // In blocks: no copy of the entries when they grow.
  std::deque<Entry> entries_;
  HashIndex index_;
};

// Each tuple type's text with its type name, in the order they came, as
// a vector of pairs would hold them: the texts are long, so each pair's
// bytes are kept one after the other and an entry says where.
class TupleTypes {
 public:
  struct Entry {
    std::string_view first;  // the type's text
    std::string second;      // its name
  };
  size_t size() const { return entries_.size(); }
  Entry operator[](size_t i) const {
    const Held& e = entries_[i];
    return Entry{{e.at, e.textSize}, std::string(e.at + e.textSize, e.nameSize)};
  }
  void emplace_back(std::string_view text, std::string_view name) {
    if (text.size() > UINT32_MAX || name.size() > UINT32_MAX) throw std::length_error("tuple type too long");
    entries_.push_back(Held{bytes_.keep(text, name), uint32_t(text.size()), uint32_t(name.size())});
  }

 private:
  struct Held {
    const char* at;
    uint32_t textSize;
    uint32_t nameSize;
  };
  TextChunks bytes_;
  std::deque<Held> entries_;
};

// Nim lets a type contain itself only through an object: a sequence, set,
// table, tuple or alias of itself is an illegal recursion, and some such
// schemas crash or hang the compiler rather than fail. A record or variant is
// an object and ends every such path. The names each type's right-hand side
// uses are taken as its entries are made, so that the entries' nodes can go
// before the check, which comes once every definition is made.
class RecursionCheck {
 public:
  // Takes the names that the entries from `from` on use.
  void take(const TypeTable& types, size_t from) {
    for (size_t i = from; i < types.size(); ++i) {
      PNode rhs = (types.begin() + std::ptrdiff_t(i))->second.node->sons()[2];
      const TNodeKind k = rhs->kind();
      if (k == nkRefTy || k == nkObjectTy || k == nkEnumTy) continue;
      const size_t start = uses_.size();
      uses_.push_back(Use::type(i));
      pending_.assign(1, rhs);
      while (!pending_.empty()) {
        PNode n = pending_.back();
        pending_.pop_back();
        if (n->kind() == nkIdent) {
          uses_.push_back(Use::name(nameOf(n->ident()->s)));
        } else if (hasSons(n->kind()) && n->kind() != nkDotExpr) {
          for (const PNode& son : n->sons()) pending_.push_back(son);
        }
      }
      if (uses_.size() == start + 1) uses_.pop_back();
    }
  }

  // ValueError naming the first cycle the depth-first walk from each type,
  // in the section's order, meets. Done with, it lets its memory go: the
  // module's last parts need none of it.
  void check(const TypeTable& types) {
    pending_ = {};
    // Which of the used names are types, and where.
    std::vector<uint32_t> placeOf(names_.size(), kNoType);
    uint32_t i = 0;
    for (const auto& entry : types) {
      const std::string_view type = entry.first;
      const uint32_t k = index_.find(textHash(type), [&](uint32_t n) { return text(names_[n]) == type; });
      if (k != HashIndex::none) placeOf[k] = i;
      ++i;
    }
    index_ = {};
    names_ = {};
    std::string().swap(text_);
    // A type that uses no type ends every path at once, so only the others
    // take part, still in the section's order: most types use none.
    std::vector<uint32_t> users;  // their places in the section
    std::vector<uint32_t> firstEdge;
    std::vector<uint32_t> targets;  // places in the section, for now
    for (const Use& use : uses_) {
      if (use.isType()) {
        if (!users.empty() && firstEdge.back() == targets.size()) users.pop_back(), firstEdge.pop_back();
        users.push_back(use.place());
        firstEdge.push_back(uint32_t(targets.size()));
      } else if (placeOf[use.named()] != kNoType) {
        targets.push_back(placeOf[use.named()]);
      }
    }
    uses_ = {};
    placeOf = {};
    if (!users.empty() && firstEdge.back() == targets.size()) users.pop_back(), firstEdge.pop_back();
    if (users.empty()) return;
    firstEdge.push_back(uint32_t(targets.size()));
    // Edges to types that take no part end there and are dropped.
    std::vector<uint32_t> edges;
    std::vector<uint32_t> edgesEnd;
    for (size_t u = 0; u < users.size(); ++u) {
      for (size_t e = firstEdge[u]; e < firstEdge[u + 1]; ++e) {
        auto it = std::lower_bound(users.begin(), users.end(), targets[e]);
        if (it != users.end() && *it == targets[e]) edges.push_back(uint32_t(it - users.begin()));
      }
      edgesEnd.push_back(uint32_t(edges.size()));
    }
    firstEdge = {};
    targets = {};
    auto name = [&](size_t u) -> std::string_view {
      return (types.begin() + std::ptrdiff_t(users[u]))->first;
    };
    // Depth first with an explicit stack; a son on the path closes a cycle.
    enum : uint8_t { unseen, onPath, done };
    std::vector<uint8_t> state(users.size(), unseen);
    for (size_t root = 0; root < users.size(); ++root) {
      if (state[root] != unseen) continue;
      std::vector<std::pair<size_t, size_t>> path{{root, root == 0 ? 0 : edgesEnd[root - 1]}};
      state[root] = onPath;
      while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == edgesEnd[node]) {
          state[node] = done;
          path.pop_back();
          continue;
        }
        size_t to = edges[next++];
        if (state[to] == onPath) {
          std::string cycle;
          size_t from = 0;
          while (path[from].first != to) ++from;
          for (size_t j = from; j < path.size(); ++j) {
            cycle += name(path[j].first);
            cycle += " -> ";
          }
          throw errors::ValueError("type " + std::string(name(to)) + " contains itself (" + cycle +
                                   std::string(name(to)) + ") with no object between, which Nim cannot declare");
        }
        if (state[to] == unseen) {
          state[to] = onPath;
          path.emplace_back(to, to == 0 ? 0 : edgesEnd[to - 1]);
        }
      }
    }
  }

 private:
  static constexpr uint32_t kNoType = UINT32_MAX;
  // Each name used once, its text in `text_`: flat, rather than a node and
  // a string for each.
  struct Name {
    uint32_t at;
    uint32_t size;
  };
  std::string_view text(const Name& n) const { return std::string_view(text_).substr(n.at, n.size); }
  uint32_t nameOf(std::string_view name) {
    auto [held, fresh] = index_.insert(textHash(name), uint32_t(names_.size()),
                                       [&](uint32_t n) { return text(names_[n]) == name; });
    if (fresh) {
      if (text_.size() + name.size() > UINT32_MAX) throw std::length_error("too many type names");
      names_.push_back(Name{uint32_t(text_.size()), uint32_t(name.size())});
      text_ += name;
    }
    return held;
  }
  // A type's place in the section, then the names it uses, half a word
  // each: there may be millions.
  class Use {
   public:
    static Use type(size_t place) { return Use(checked(place) << 1 | 1); }
    static Use name(uint32_t number) { return Use(checked(number) << 1); }
    bool isType() const { return bits_ & 1; }
    uint32_t place() const { return bits_ >> 1; }
    uint32_t named() const { return bits_ >> 1; }

   private:
    explicit Use(uint32_t bits) : bits_(bits) {}
    static uint32_t checked(size_t n) {
      if (n >= (size_t(1) << 31)) throw std::length_error("too many types");
      return uint32_t(n);
    }
    uint32_t bits_;
  };
  std::string text_;
  std::vector<Name> names_;
  HashIndex index_;
  // In blocks: no copy of millions of words when it grows.
  std::deque<Use> uses_;
  std::vector<PNode> pending_;
};

// A member of the union `$` and `encode` take: a type by its place in the
// section, and whether it takes E.
class UnionMember {
 public:
  UnionMember(size_t type, bool embeddable) : bits_(checked(type) << 1 | (embeddable ? 1 : 0)) {}
  size_t type() const { return size_t(bits_ >> 1); }
  bool embeddable() const { return bits_ & 1; }

 private:
  static uint32_t checked(size_t type) {
    if (type >= (size_t(1) << 31)) throw std::length_error("too many types");
    return uint32_t(type);
  }
  uint32_t bits_;  // half a word a member: there may be millions
};
using UnionMembers = std::deque<UnionMember>;

PNode memberNode(const TypeTable& types, const UnionMember& m) {
  return parameterize(ident((types.begin() + std::ptrdiff_t(m.type()))->first), m.embeddable());
}

PNode unionOf(const TypeTable& types, const UnionMembers& members, size_t from,
              size_t to, PNode left = {}) {
  for (size_t i = from; i < to; ++i) {
    PNode member = memberNode(types, members[i]);
    left = left ? nn(nkInfix, ident("|"), left, member) : member;
  }
  return left;
}

// Where the generation of a module hands on its parts, in the module's
// order but for the types, which come before every procedure and are made
// along with them.
class ModuleParts {
 public:
  virtual ~ModuleParts() = default;
  // Before the import statement and before each definition are made.
  virtual void beginPart() = 0;
  virtual void imports(const PNode& importStmt) = 0;
  // A definition is made: the type entries from `from` on are new and
  // final, PROCS its procedures.
  virtual void definition(TypeTable& types, size_t from, std::vector<PNode>& procs) = 0;
  // After every definition; MEMBERS is not empty.
  virtual void unionProcs(const TypeTable& types, const UnionMembers& members) = 0;
  virtual void end(const TypeTable& types) = 0;
};

// The generation itself; every failure is raised from here, in the order the
// parts are made: each definition's type and then its procedures, in
// definition order, then the recursion check.
void generateModule(const Schema& scm, ModuleParts& out) {
  // A module a reference imports is a name in the module as much as a type
  // is: a type of that name would redefine it. The references are checked
  // and the imports collected in the walk that makes the predicates' memo.
  out.beginPart();
  PNode imports = nn(nkImportStmt, ident("std/typetraits"), ident("preserves"));
  PredicateScope memo(scm, imports);
  TypeTable types;
  // Each definition that is no constant claims a type, and a variant more.
  types.reserve(scm->definitions.size() + 16);
  RecursionCheck recursion;
  UnionMembers members;

  // A constant and a record of only a label both give a procedure without
  // parameters; two of one Nim name would redefine each other.
  ParameterlessNames parameterless;
  std::unordered_set<std::string> importedModules;
  auto claimParameterless = [&](const std::vector<PNode>& procs, const std::string& defName) {
    for (const PNode& proc : procs) {
      const std::string* procName = parameterlessName(proc);
      if (procName && !procName->empty()) parameterless.add(*procName, defName);
    }
  };

  for (size_t i = 2; i < imports->len(); ++i) {
    const std::string& module = (*imports)[i]->ident()->s;
    if (module != "std/tables" && !types.contains(module) && !importedModules.contains(module)) {
      importedModules.insert(module);
      types.claim(module, "a module that a reference imports", {});
    }
  }
  out.imports(imports);
  // Tuple types are equal when their fields are, and two equal ones would
  // each get a toPreserveHook of the same signature: each tuple type's text
  // with its type name.
  TupleTypes tupleTypes;
  HashIndex tupleIndex;
  TreeText tupleText;

  std::vector<PNode> procs;
  size_t number = 0;
  for (const auto& [name, def] : scm->definitions) {
    memo.expect(number++, name, def);
    out.beginPart();
    procs.clear();
    const size_t typesBefore = types.size();
    if (isConstDefinition(scm, name, def)) {
      generateConstProcs(procs, scm, name, def);
      claimParameterless(procs, name);
      out.definition(types, typesBefore, procs);
      continue;
    }
    const std::string NAME = typeName(name);
    // Two definitions under one Nim name would redefine one another.
    types.claim(NAME, "definition ", name);
    const bool embeddable = isEmbeddableDefinition(scm, name, def);
    // An alias is the very type it names, which is a member already; Nim
    // 1.6 crashes on a union that holds both when the alias comes first.
    SchemaNode inner = def;
    while (inner->kind() == snkEmbedded) inner = inner->embed();
    const bool alias = inner->kind() == snkRef && inner->refPath().size() == 1;

    // An intersection has no Nim type of its own: its definition would be a
    // type definition with nothing on the right.
    if (def->kind() == snkAnd) missingTypeGenerator(def);
    TypeSpec type = def->kind() == snkAny ? TypeSpec{preserveIdent(), true}
                                          : nimTypeOfClaimed(scm, types, def, NAME);
    const bool flag = type.node->kind() == nkEnumTy ? false : type.embeddable;
    PNode typeDefNode = definitionType(def, NAME, type);
    // The comment goes with the right-hand side as it is finally written.
    PNode rhs = typeDefNode->sons()[2];
    if (rhs->kind() == nkDistinctTy) rhs = rhs->sons()[0];
    // A tuple type's text is taken without the comment, so before it is
    // set (and any other the node had goes then anyway).
    const bool tuple = def->kind() == snkTuple || def->kind() == snkVariableTuple;
    std::string text;
    if (tuple) {
      if (!rhs->comment().empty()) rhs->setComment("");
      tupleText.clear();
      tupleText.render(rhs);
      text = tupleText.view();
    }
    rhs->setComment("``" + toString(def) + "``");
    types.put(NAME, TypeSpec{typeDefNode, flag});
    if (!alias) members.emplace_back(types.size() - 1, embeddable);
    if (tuple) {
      auto [held, fresh] = tupleIndex.insert(textHash(text), uint32_t(tupleTypes.size()),
                                             [&](uint32_t i) { return tupleTypes[i].first == text; });
      if (!fresh) {
        throw errors::ValueError("tuple types " + tupleTypes[held].second + " and " + NAME +
                                 " are one Nim type, and their conversions would be one");
      }
      tupleTypes.emplace_back(std::move(text), NAME);
    }
    generateProcs(procs, scm, NAME, def);
    claimParameterless(procs, name);
    recursion.take(types, typesBefore);
    out.definition(types, typesBefore, procs);
  }

  recursion.check(types);
  // Without a single type there is nothing for `$` and `encode` to take:
  // a parameter with no type is no Nim, so both are left out.
  if (!members.empty()) out.unionProcs(types, members);
  out.end(types);
}

// The module as one tree.
class ModuleTree final : public ModuleParts {
 public:
  PNode module = newNode(nkStmtList);

  void beginPart() override {}
  void imports(const PNode& importStmt) override { add(module, importStmt); }
  void definition(TypeTable&, size_t, std::vector<PNode>& procs) override {
    procs_.insert(procs_.end(), procs.begin(), procs.end());
  }
  void unionProcs(const TypeTable& types, const UnionMembers& members) override {
    PNode unionType = unionOf(types, members, 0, members.size());
    procs_.push_back(unionProc("$", ident("string"), unionType, "$"));
    procs_.push_back(unionProc("encode", seqOfBytes(), unionType, "encode"));
  }
  void end(const TypeTable& types) override {
    PNode typeSection = newNode(nkTypeSection);
    for (const auto& [name, spec] : types) add(typeSection, spec.node);
    add(module, typeSection);
    add(module, procs_);
  }

 private:
  std::vector<PNode> procs_;
};

// The module as text, written as it is made: each definition's nodes are
// rendered at once and released a few definitions later, and only names and
// flags stay. Rendering the module's statements one by one, and a type
// section's entries one by one, gives the text of the whole tree: the
// renderer starts every statement and entry on a fresh line and carries
// nothing else from one to the next.
class ModuleStream final : public ModuleParts {
 public:
  explicit ModuleStream(ModuleText& out) : out_(out) {}

  void beginPart() override {
    if (!chunk_) chunk_.emplace();
  }
  // One module for each reference: as long as the schema, and done with.
  void imports(const PNode& importStmt) override {
    text_.render(nn(nkStmtList, importStmt));
    chunk_.reset();
  }
  void definition(TypeTable& types, size_t from, std::vector<PNode>& procs) override {
    for (size_t i = from; i < types.size(); ++i) {
      // The section's keyword comes with its first entry; an empty section
      // prints nothing.
      if (!typeKeyword_) text_.append("\ntype");
      typeKeyword_ = true;
      // The entry as the section would print it, without the keyword.
      const size_t start = text_.size();
      text_.render(nn(nkTypeSection, at(types, i).second.node));
      text_.erase(start, std::string_view("type").size());
    }
    if (!procs.empty()) procs_.render(nn(nkStmtList, procs));
    procs.clear();
    if (text_.size() >= kFlushSize) flushText();
    if (procs_.size() >= kFlushSize) flushProcs();
    // The entries' nodes go with the definition's; an entry is looked up
    // afterwards by name only. Its node is changed in place rather than
    // put again by name: no look-up is paid, and the table's bookkeeping
    // of its names is the same either way.
    for (size_t i = from; i < types.size(); ++i) {
      const_cast<TypeSpec&>(at(types, i).second).node = retired_;
    }
    if (++definitionsInChunk_ == kDefinitionsPerChunk) {
      // Its memory is kept for the next chunk's nodes.
      chunk_->reset();
      definitionsInChunk_ = 0;
    }
  }
  void unionProcs(const TypeTable& types, const UnionMembers& members) override {
    flushText();
    flushProcs();
    out_.takeAside();
    writeUnionProc(types, members, "$", [] { return ident("string"); });
    writeUnionProc(types, members, "encode", seqOfBytes);
  }
  void end(const TypeTable&) override {
    flushText();
    flushProcs();
    out_.takeAside();
  }

 private:
  // The nodes of a few definitions go at once: one arena for each would
  // cost more in making and releasing it than its nodes do.
  static constexpr size_t kDefinitionsPerChunk = 32;
  ModuleText& out_;
  // The types' text and the procedures' text, rendered straight into rooms
  // that are handed on whole once this full and then used again, so that
  // their pages stay touched and the output takes few large pieces.
  static constexpr size_t kFlushSize = size_t(1) << 18;
  TreeText text_;
  TreeText procs_;
  // The union's pieces, rendered for `$` and kept for `encode` unless
  // they take more than a few megabytes (millions of types).
  static constexpr size_t kBreaksKept = size_t(16) << 20;
  TreeText unionText_;
  std::string breaksHeld_;
  bool breaksKept_ = false;
  std::optional<NodeArena> chunk_;
  size_t definitionsInChunk_ = 0;
  bool typeKeyword_ = false;
  PNode retired_ = sharedEmpty();  // in the arena that outlasts the chunks

  void flushText() {
    if (text_.size() == 0) return;
    out_.append(text_.view());
    text_.clear();
  }
  void flushProcs() {
    if (procs_.size() == 0) return;
    out_.appendAside(procs_.view());
    procs_.clear();
  }

  static const TypeTable::Entry& at(const TypeTable& types, size_t i) {
    return *(types.begin() + std::ptrdiff_t(i));
  }

  // Past its first stretch of a few lines' width, a union too long for a
  // line puts each further member on a line of its own, and only what
  // follows the last member depends on where that one ends. So the
  // procedure is rendered with that stretch and the last member, and each
  // further member's line break and text is spliced in where the stretch
  // ends, instead of making a tree of millions of members.
  template <typename Result>
  void writeUnionProc(const TypeTable& types, const UnionMembers& members,
                      const std::string& name, Result result) {
    NodeArena arena;
    auto render = [&](size_t count, size_t last) {
      PNode u = unionOf(types, members, 0, count);
      if (last != count) u = nn(nkInfix, ident("|"), u, memberNode(types, members[last]));
      return renderTree(nn(nkStmtList, unionProc(name, result(), u, name)));
    };
    constexpr size_t kHeadWidth = 200;  // well past any width the renderer compares
    size_t head = 0;
    for (size_t width = 0; head < members.size() && width < kHeadWidth; ++head) {
      width += at(types, members[head].type()).first.size();
    }
    const size_t last = members.size() - 1;
    if (head >= last) {
      out_.append(render(members.size(), members.size()));
      return;
    }
    // The stretch alone and the stretch with the last member agree up to
    // where the stretch ends; the last member's piece follows there.
    const std::string stretch = render(head, head);
    const std::string text = render(head, last);
    const std::string lastPiece(breaks(types, members, last, last + 1));
    size_t split = 0;
    while (split < stretch.size() && split < text.size() && stretch[split] == text[split]) ++split;
    if (text.compare(split, lastPiece.size(), lastPiece) != 0) {
      // Not laid out as expected: the whole tree, then.
      out_.append(render(members.size(), members.size()));
      return;
    }
    out_.append(std::string_view(text).substr(0, split));
    if (breaksKept_) {
      // The same members after the same stretch: the same pieces.
      out_.append(breaksHeld_);
    } else {
      constexpr size_t kBatch = 4096;
      bool keep = true;
      for (size_t from = head; from < members.size(); from += kBatch) {
        const std::string_view piece = breaks(types, members, from, std::min(members.size(), from + kBatch));
        out_.append(piece);
        if (keep && breaksHeld_.size() + piece.size() > kBreaksKept) {
          keep = false;
          std::string().swap(breaksHeld_);
        }
        if (keep) breaksHeld_ += piece;
      }
      breaksKept_ = keep;
    }
    out_.append(std::string_view(text).substr(split + lastPiece.size()));
  }

  // The pieces of members FROM to TO as they follow a member that ends a
  // union too long for its line: rendered after a name too long for any.
  // The text stays until the next call.
  std::string_view breaks(const TypeTable& types, const UnionMembers& members, size_t from,
                          size_t to) {
    NodeArena arena;
    const std::string wide(100, 'x');
    unionText_.clear();
    unionText_.render(unionOf(types, members, from, to, ident(wide)));
    return unionText_.view().substr(wide.size());
  }
};

}  // namespace

void missingTypeGenerator(const SchemaNode& pattern) {
  throw errors::ValueError(std::string("Missing type generator for ") + kindName(pattern->kind()) +
                           " " + toString(pattern));
}

PNode buildModule(const Schema& scm) {
  ModuleTree tree;
  generateModule(scm, tree);
  return tree.module;
}

std::string renderModule(const Schema& scm) {
  NodeArena arena;
  StringModuleText text;
  ModuleStream stream(text);
  generateModule(scm, stream);
  return text.take();
}

void generateNimFile(const Schema& scm, const std::string& path) {
  // The file is opened first, but any failure of its own waits for the
  // module's: those come first.
  NodeArena arena;
  ModuleFile file(path);
  ModuleStream stream(file);
  generateModule(scm, stream);
  file.commit();
}

}  // namespace tarnwick
