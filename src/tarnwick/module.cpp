// One schema becomes one module: the imports, one type section, the
// procedures of each definition, then `$` and `encode` over the union of the
// definitions' types. Written to a file, each definition's part is rendered
// as soon as it is made, so that memory holds one definition's nodes at a
// time rather than the module's.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "errors/errors.h"
#include "preserves/schemas/fast.h"
#include "tarnwick/blocks.h"
#include "tarnwick/files.h"
#include "tarnwick/generator.h"
#include "tarnwick/hash_index.h"
#include "tarnwick/piece_crew.h"
#include "tarnwick/tarnwick.h"
#include "tarnwick/text_chunks.h"
#include "threads/threads.h"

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

// The name of a procedure that takes no parameters, or null (also for an
// empty name, which nothing can redefine): such procedures are told apart
// by their names alone.
const std::string* parameterlessName(const PNode& proc) {
  if (proc->sons()[3]->len() != 1) return nullptr;
  PNode name = proc->sons()[0]->sons()[1];
  if (name->kind() == nkAccQuoted) name = name->sons()[0];
  const std::string& text = name->ident()->s;
  return text.empty() ? nullptr : &text;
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
  // In a deque's small blocks: no copy of the entries when they grow, and
  // blocks of 4096 held 0.7 MB more at the peak over 100,000 definitions.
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
  Blocks<Held> entries_;
};

// Nim lets a type contain itself only through an object: a sequence, set,
// table, tuple or alias of itself is an illegal recursion, and some such
// schemas crash or hang the compiler rather than fail. A record or variant is
// an object and ends every such path. The names each type's right-hand side
// uses are taken as its entries are made, so that the entries' nodes can go
// before the check, which comes once every definition is made; the thread
// that makes the entries numbers the names, so that the caller's thread,
// which every worker waits for, only takes numbers.
class RecursionCheck {
 public:
  // A name that a type's right-hand side uses, with its hash.
  struct UsedName {
    std::string_view text;
    uint64_t hash;
  };
  // Appends the names that the right-hand side of ENTRY uses, in the order
  // the check takes them: none for an object, a reference or an
  // enumeration, which end every path. The texts are the nodes'.
  static void usedNames(const PNode& entry, std::vector<UsedName>& out, std::vector<PNode>& pending) {
    PNode rhs = entry->sons()[2];
    const TNodeKind k = rhs->kind();
    if (k == nkRefTy || k == nkObjectTy || k == nkEnumTy) return;
    pending.assign(1, rhs);
    while (!pending.empty()) {
      PNode n = pending.back();
      pending.pop_back();
      if (n->kind() == nkIdent) {
        const std::string& name = n->ident()->s;
        // Each type the section declares is named after a definition, a
        // small first letter made a capital: a name that begins with one
        // (`string`, `seq`, `float64`) is none of them.
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') continue;
        out.push_back(UsedName{name, textHash(name)});
      } else if (n->kind() == nkIdentDefs) {
        // A tuple's field names are no types: only its type and default are.
        const auto& sons = n->sons();
        for (size_t i = sons.size() >= 2 ? sons.size() - 2 : 0; i < sons.size(); ++i) pending.push_back(sons[i]);
      } else if (hasSons(n->kind()) && n->kind() != nkDotExpr) {
        for (const PNode& son : n->sons()) pending.push_back(son);
      }
    }
  }

  // Takes the names that the entries from `from` on use.
  void take(const TypeTable& types, size_t from) {
    for (size_t i = from; i < types.size(); ++i) {
      used_.clear();
      usedNames((types.begin() + std::ptrdiff_t(i))->second.node, used_, pending_);
      if (used_.empty()) continue;
      usesType(i);
      for (const UsedName& u : used_) usesName(number(u));
    }
  }
  // The number of a used name, the same for equal names. Any thread may
  // ask, so that workers number the names as they make the types and the
  // caller's thread only takes the numbers.
  uint32_t number(const UsedName& used) {
    Shard& shard = shards_[shardOf(used.hash)];
    std::lock_guard<std::mutex> hold(shard.lock);
    const uint32_t local = shard.numberOf(used);
    if (local >= kMostInShard) throw std::length_error("too many type names");
    return numberIn(local, used.hash);
  }
  // The names a thread numbered last, so that those nearly every type uses
  // (`BiggestInt`, `Preserve`, `E`) are not numbered under their part's
  // lock each time: ten workers waited for one another there. A number
  // never changes once given, so a name found here needs no lock.
  class Recent {
   private:
    friend class RecursionCheck;
    struct Slot {
      uint64_t hash = 0;
      uint32_t number = kNoType;
      std::string text;
    };
    std::array<Slot, 64> slots_;
  };
  uint32_t number(const UsedName& used, Recent& recent) {
    Recent::Slot& slot = recent.slots_[(used.hash >> kShardBits) % recent.slots_.size()];
    if (slot.number != kNoType && slot.hash == used.hash && slot.text == used.text) return slot.number;
    const uint32_t n = number(used);
    slot.text.assign(used.text);
    slot.hash = used.hash;
    slot.number = n;
    return n;
  }
  // The type at PLACE in the section uses the names numbered next, each
  // given by usesName; a type that uses none is left out.
  void usesType(size_t place) { uses_.push_back(Use::type(place)); }
  void usesName(uint32_t number) { uses_.push_back(Use::name(number)); }

  // ValueError naming the first cycle the depth-first walk from each type,
  // in the section's order, meets. Done with, it lets its memory go: the
  // module's last parts need none of it.
  void check(const TypeTable& types) {
    pending_ = {};
    // Which of the used names are types, and where. Every thread that
    // numbered names is done with them.
    size_t inShard = 0;
    for (const Shard& shard : shards_) inShard = std::max(inShard, shard.names.size());
    std::vector<uint32_t> placeOf(inShard << kShardBits, kNoType);
    uint32_t i = 0;
    for (const auto& entry : types) {
      const std::string_view type = entry.first;
      const uint64_t hash = textHash(type);
      const Shard& shard = shards_[shardOf(hash)];
      const uint32_t k = shard.index.find(hash, [&](uint32_t n) { return shard.text(shard.names[n]) == type; });
      if (k != HashIndex::none) placeOf[numberIn(k, hash)] = i;
      ++i;
    }
    for (Shard& shard : shards_) {
      shard.index = {};
      shard.names = {};
      std::string().swap(shard.bytes);
    }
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
  // The names by their hash's low bits, each part under a lock of its own:
  // threads that number names at once seldom wait for one another. A
  // number is the name's place in its part, then the part's.
  static constexpr unsigned kShardBits = 6;
  static constexpr size_t kShards = size_t(1) << kShardBits;
  // A use keeps 31 bits of a number.
  static constexpr uint32_t kMostInShard = uint32_t(1) << (31 - kShardBits);
  static size_t shardOf(uint64_t hash) { return size_t(hash & (kShards - 1)); }
  // The number of the name at LOCAL in the part of a name of HASH.
  static uint32_t numberIn(uint32_t local, uint64_t hash) { return local << kShardBits | uint32_t(shardOf(hash)); }
  struct Shard {
    // Each name once, its text in `bytes`: flat, rather than a node and a
    // string for each.
    struct Name {
      uint32_t at;
      uint32_t size;
    };
    std::string_view text(const Name& n) const { return std::string_view(bytes).substr(n.at, n.size); }
    uint32_t numberOf(const UsedName& used) {
      const std::string_view name = used.text;
      if (bytes.size() + name.size() > UINT32_MAX) throw std::length_error("too many type names");
      auto [held, fresh] = index.insert(used.hash, uint32_t(names.size()),
                                        [&](uint32_t n) { return text(names[n]) == name; });
      if (fresh) {
        names.push_back(Name{uint32_t(bytes.size()), uint32_t(name.size())});
        bytes += name;
      }
      return held;
    }
    std::mutex lock;
    std::string bytes;
    std::vector<Name> names;
    HashIndex index;
  };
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
  std::array<Shard, kShards> shards_;
  // In blocks: no copy of millions of words when it grows.
  Blocks<Use> uses_;
  // Scratch for take.
  std::vector<UsedName> used_;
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
using UnionMembers = Blocks<UnionMember>;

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

// What a definition's procedures are made from once its types are: a
// constant's from its own name, the others' from their type's.
struct ProcsOf {
  const std::string* name;
  const SchemaNode* def;
  std::string typeName;  // empty for a constant
  // The right-hand side of its type entry, which takes the definition's
  // text as its comment before it is rendered (null for a constant).
  PNode commented;
};

void setComment(const ProcsOf& what) {
  if (what.commented) what.commented->setComment(definitionComment(*what.def));
}

void makeProcs(std::vector<PNode>& procs, const Schema& scm, const ProcsOf& what) {
  if (what.typeName.empty()) {
    generateConstProcs(procs, scm, *what.name, *what.def);
  } else {
    generateProcs(procs, scm, what.typeName, *what.def);
  }
}

// Where a definition's types go: the table's claims and puts, and beside
// them the union's members and the tuple types' texts.
class DefinitionTypes : public TypeRegistry {
 public:
  // The type put last joins the union of `$` and `encode`.
  virtual void member(bool embeddable) = 0;
  // The type put last is a tuple type, TEXT without its comment.
  virtual void tupleType(std::string text, const std::string& name) = 0;

 protected:
  ~DefinitionTypes() = default;
};

// The module's own: each step is taken at once, and raises its failure.
class DirectTypes final : public DefinitionTypes {
 public:
  DirectTypes(TypeTable& types, UnionMembers& members) : types_(types), members_(members) {}
  bool mayHold(std::string_view name) const override { return types_.mayHold(name); }
  const TypeSpec* find(std::string_view name) const override { return types_.find(name); }
  void claim(std::string_view name, const char* prefix, std::string_view subject) override {
    types_.claim(name, prefix, subject);
  }
  // The same, with the name's and the text's hashes made elsewhere.
  void claim(std::string_view name, uint64_t hash, const char* prefix, std::string_view subject) {
    types_.claim(name, hash, prefix, subject);
  }

  void put(const std::string& name, TypeSpec value) override { types_.put(name, std::move(value)); }
  void put(std::string_view name, TypeSpec value) { types_.put(name, std::move(value)); }
  void member(bool embeddable) override { members_.push_back(UnionMember(types_.size() - 1, embeddable)); }
  // Tuple types are equal when their fields are, and two equal ones would
  // each get a toPreserveHook of the same signature.
  void tupleType(std::string text, const std::string& name) override {
    tupleType(text, textHash(text), name);
  }
  void tupleType(std::string_view text, uint64_t hash, std::string_view name) {
    auto [held, fresh] = tupleIndex_.insert(hash, uint32_t(tupleTypes_.size()),
                                            [&](uint32_t i) { return tupleTypes_[i].first == text; });
    if (!fresh) {
      throw errors::ValueError("tuple types " + tupleTypes_[held].second + " and " + std::string(name) +
                               " are one Nim type, and their conversions would be one");
    }
    tupleTypes_.emplace_back(text, name);
  }
  const TypeTable& table() const { return types_; }
  void prefetchTuple(uint64_t hash) const { tupleIndex_.prefetch(hash); }

 private:
  TypeTable& types_;
  UnionMembers& members_;
  TupleTypes tupleTypes_;
  HashIndex tupleIndex_;
};

// What workers note of a batch's definitions for the caller's thread, one
// definition after another in one stretch of bytes: the caller reads them
// in order, which is how memory made on another core comes fastest; held in
// little pieces of their own, they came a miss at a time.
class BatchLog {
 public:
  void clear() { bytes_.clear(); }
  size_t size() const { return bytes_.size(); }
  const char* data() const { return bytes_.data(); }
  template <typename T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof(T));
  }
  void putText(std::string_view text) {
    put(uint64_t(text.size()));
    bytes_.append(text);
  }
  template <typename T>
  void putAt(size_t at, const T& v) {
    std::memcpy(bytes_.data() + at, &v, sizeof(T));
  }

  class Reader {
   public:
    explicit Reader(const char* at) : p_(at) {}
    template <typename T>
    T get() {
      T v;
      std::memcpy(&v, p_, sizeof(T));
      p_ += sizeof(T);
      return v;
    }
    std::string_view text() {
      const auto n = get<uint64_t>();
      std::string_view t(p_, n);
      p_ += n;
      return t;
    }
    void skipText() { p_ += get<uint64_t>(); }
    const char* at() const { return p_; }

   private:
    const char* p_;
  };

 private:
  std::string bytes_;
};

// A definition's types made on another thread than the module's table
// lives on: each step is noted in the batch's log, to be taken later on the
// table in the same order (see NotedDefinition), and the types the
// definition puts are kept for it. A look-up of a name the definition did
// not put is answered "none", and noted: when the table answers otherwise
// the types were made on a wrong answer and must be made again (a name put
// before and then looked up, which schemas from text never do).
class NotedTypes final : public DefinitionTypes {
 public:
  enum Step : uint8_t { claimStep, putStep, memberStep, tupleStep };

  bool mayHold(std::string_view) const override { return true; }
  const TypeSpec* find(std::string_view name) const override {
    for (const auto& [put, spec] : entries_) {
      if (put == name) return &spec;
    }
    lookedUp_.emplace_back(name);
    return nullptr;
  }
  void claim(std::string_view name, const char* prefix, std::string_view subject) override {
    log_->put(claimStep);
    log_->put(nimKeyHash(name));
    log_->put(prefix);
    log_->putText(name);
    log_->putText(subject);
  }
  void put(const std::string& name, TypeSpec value) override {
    log_->put(putStep);
    log_->putText(name);
    log_->put(value.embeddable);
    for (auto& [put, spec] : entries_) {
      if (put == name) {
        spec = value;
        return;
      }
    }
    entries_.emplace_back(name, value);
  }
  void member(bool embeddable) override {
    log_->put(memberStep);
    log_->put(embeddable);
  }
  void tupleType(std::string text, const std::string& name) override {
    log_->put(tupleStep);
    log_->put(textHash(text));
    log_->putText(text);
    log_->putText(name);
  }
  void failed(std::exception_ptr failure) { failure_ = std::move(failure); }
  const std::exception_ptr& failure() const { return failure_; }

  // The definition's type entries in the order the table holds them.
  const std::vector<std::pair<std::string, TypeSpec>>& entries() const { return entries_; }
  const std::vector<std::string>& lookedUp() const { return lookedUp_; }
  // Notes a definition's steps in LOG.
  void start(BatchLog& log) {
    log_ = &log;
    entries_.clear();
    lookedUp_.clear();
    failure_ = nullptr;
  }

 private:
  BatchLog* log_ = nullptr;
  std::vector<std::pair<std::string, TypeSpec>> entries_;
  mutable std::vector<std::string> lookedUp_;
  std::exception_ptr failure_;
};

// A definition as a batch's log holds it: its size, where its parts start,
// whether its types failed and where their text ends in the batch's, then
// the steps its types took on the table (the types put without their
// nodes, which stay with the batch), the names it looked up, and for each
// of its entries the names the entry uses. What the caller's thread reads
// of it is all here, in the order it reads it.
class NotedDefinition {
 public:
  // A definition's record starts in LOG, and its steps follow as NotedTypes
  // notes them; end completes the record at AT from what NOTED kept, with
  // the names its entries use numbered by RECURSION. PENDING and USED are
  // scratch.
  static size_t begin(BatchLog& log) {
    const size_t at = log.size();
    for (size_t i = 0; i < kFields; ++i) log.put(uint64_t(0));
    return at;
  }
  // Where the text of the types of the definition whose record starts at AT
  // ends in the batch's.
  static void typesEnd(BatchLog& log, size_t at, size_t end) { putField(log, at, typesEndField, end); }
  static void end(BatchLog& log, size_t at, const NotedTypes& noted, bool typed, RecursionCheck& recursion,
                  std::vector<PNode>& pending, std::vector<RecursionCheck::UsedName>& used,
                  RecursionCheck::Recent& recent) {
    putField(log, at, lookupsField, log.size() - at);
    putField(log, at, failedField, noted.failure() ? 1 : 0);
    log.put(uint64_t(noted.lookedUp().size()));
    for (const std::string& name : noted.lookedUp()) log.putText(name);
    putField(log, at, usedField, log.size() - at);
    log.put(uint64_t(typed ? noted.entries().size() : 0));
    if (typed) {
      for (const auto& [name, spec] : noted.entries()) {
        used.clear();
        RecursionCheck::usedNames(spec.node, used, pending);
        log.put(uint64_t(used.size()));
        for (const RecursionCheck::UsedName& u : used) log.put(recursion.number(u, recent));
      }
    }
    putField(log, at, sizeField, log.size() - at);
  }

  explicit NotedDefinition(const char* at) : at_(at) {
    BatchLog::Reader r(at);
    size_ = r.get<uint64_t>();
    lookupsAt_ = r.get<uint64_t>();
    usedAt_ = r.get<uint64_t>();
    failed_ = r.get<uint64_t>() != 0;
    typesEnd_ = r.get<uint64_t>();
  }
  const char* next() const { return at_ + size_; }
  bool failed() const { return failed_; }
  size_t typesEnd() const { return typesEnd_; }

  // Whether the table would have answered every look-up as it was answered.
  bool agrees(const TypeTable& table) const {
    BatchLog::Reader r(at_ + lookupsAt_);
    for (auto n = r.get<uint64_t>(); n > 0; --n) {
      const std::string_view name = r.text();
      if (table.mayHold(name) && table.find(name)) return false;
    }
    return true;
  }
  // Takes every step on TYPES, raising what it raises; the types put are
  // put as RETIRED.
  void replay(DirectTypes& types, const PNode& retired) const {
    steps([&](uint64_t hash, const char* prefix, std::string_view name,
              std::string_view subject) { types.claim(name, hash, prefix, subject); },
          [&](std::string_view name, bool embeddable) { types.put(name, TypeSpec{retired, embeddable}); },
          [&](bool embeddable) { types.member(embeddable); },
          [&](uint64_t hash, std::string_view text, std::string_view name) { types.tupleType(text, hash, name); });
  }
  // Takes the names its entries use, the first being the table's entry at
  // PLACE.
  void takeUsed(RecursionCheck& recursion, size_t place) const {
    BatchLog::Reader r(at_ + usedAt_);
    for (auto entries = r.get<uint64_t>(); entries > 0; --entries, ++place) {
      auto n = r.get<uint64_t>();
      if (n == 0) continue;
      recursion.usesType(place);
      for (; n > 0; --n) recursion.usesName(r.get<uint32_t>());
    }
  }
  // Asks for the table's slots that taking it will look at.
  void prefetch(const DirectTypes& types) const {
    steps([&](uint64_t hash, const char*, std::string_view, std::string_view) {
            types.table().prefetchClaim(hash);
          },
          [](std::string_view, bool) {}, [](bool) {},
          [&](uint64_t hash, std::string_view, std::string_view) { types.prefetchTuple(hash); });
  }

 private:
  // Reads the steps in order, each handed to the one of CLAIM(hash, prefix,
  // name, subject), PUT(name, embeddable), MEMBER(embeddable) and
  // TUPLE(hash, text, name) for its kind, as NotedTypes wrote it.
  template <typename Claim, typename Put, typename Member, typename Tuple>
  void steps(Claim claim, Put put, Member member, Tuple tuple) const {
    BatchLog::Reader r(at_ + kHeader);
    while (r.at() < at_ + lookupsAt_) {
      switch (r.get<NotedTypes::Step>()) {
        case NotedTypes::claimStep: {
          const auto hash = r.get<uint64_t>();
          const auto prefix = r.get<const char*>();
          const std::string_view name = r.text();
          claim(hash, prefix, name, r.text());
          break;
        }
        case NotedTypes::putStep: {
          const std::string_view name = r.text();
          put(name, r.get<bool>());
          break;
        }
        case NotedTypes::memberStep: member(r.get<bool>()); break;
        case NotedTypes::tupleStep: {
          const auto hash = r.get<uint64_t>();
          const std::string_view text = r.text();
          tuple(hash, text, r.text());
          break;
        }
      }
    }
  }
  // The record's header, a number each, in this order, which the
  // constructor reads.
  enum Field : size_t { sizeField, lookupsField, usedField, failedField, typesEndField, kFields };
  static constexpr size_t kHeader = kFields * sizeof(uint64_t);
  static void putField(BatchLog& log, size_t at, Field field, uint64_t value) {
    log.putAt(at + field * sizeof(uint64_t), value);
  }
  const char* at_;
  uint64_t size_;
  uint64_t lookupsAt_;
  uint64_t usedAt_;
  bool failed_;
  uint64_t typesEnd_;
};

// Makes the types of definition NAME (its type, and a variant's kind
// enumeration and member types), raising their failures in order, and
// tells what its procedures are made from.
ProcsOf typeDefinition(const Schema& scm, DefinitionTypes& types, TreeText& tupleText,
                       const std::string& name, const SchemaNode& def) {
  if (isConstDefinition(scm, name, def)) return ProcsOf{&name, &def, {}, {}};
  std::string NAME = typeName(name);
  // Two definitions under one Nim name would redefine one another.
  types.claim(NAME, "definition ", name);
  const bool embeddable = isEmbeddableDefinition(scm, name, def);
  // An alias is the very type it names, which is a member already; Nim
  // 1.6 crashes on a union that holds both when the alias comes first.
  SchemaNode inner = def;
  while (inner->kind() == snkEmbedded) inner = inner->embed();
  const bool alias = inner->kind() == snkRef && inner->refPath().size() == 1;

  // An intersection has no Nim type of its own: its definition would be
  // a type definition with nothing on the right.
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
  types.put(NAME, TypeSpec{typeDefNode, flag});
  if (!alias) types.member(embeddable);
  if (tuple) types.tupleType(std::move(text), NAME);
  return ProcsOf{&name, &def, std::move(NAME), rhs};
}

// What the generation hands the parts that make the definitions' types
// themselves.
struct Making {
  const Schema& scm;
  PredicateScope& memo;
  TypeTable& types;
  DirectTypes& direct;
  const UnionMembers& members;
  RecursionCheck& recursion;
  TreeText& tupleText;
  // The recursion check of the finished table: its failure comes after
  // every definition's.
  std::function<void()> check;
};

// Runs WORK on a thread of its own where asked and one can be had, else at
// once; finish waits for it and raises what it raised.
class Alongside {
 public:
  Alongside(const std::function<void()>& work, bool threaded) {
    if (threaded) {
      try {
        thread_ = threads::Thread([this, &work] {
          try {
            work();
          } catch (...) {
            failure_ = std::current_exception();
          }
        });
        return;
      } catch (const std::system_error&) {
        // Here, then.
      }
    }
    work();
  }
  ~Alongside() {
    if (thread_.joinable()) thread_.join();
  }
  Alongside(const Alongside&) = delete;
  Alongside& operator=(const Alongside&) = delete;
  void finish() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  threads::Thread thread_;
  std::exception_ptr failure_;
};

// Where the generation of a module hands on its parts, in the module's
// order but for the types, which come before every procedure and are made
// along with them. The parts make each definition's procedures themselves,
// and raise their failures in the order the definitions come.
class ModuleParts {
 public:
  virtual ~ModuleParts() = default;
  // Before the import statement and before each definition are made.
  virtual void beginPart() = 0;
  // How many threads may walk the schema beside the caller's.
  virtual unsigned walkHelpers() const { return 0; }
  virtual void imports(const PNode& importStmt) = 0;
  // Before the first definition. True when the parts make every
  // definition's types too (allDefinitions), rather than take them one by
  // one (definition).
  virtual bool start(Making& making) = 0;
  // A definition's types are made: the type entries from `from` on are new
  // and final. Its procedures are made from WHAT, now or later.
  virtual void definition(TypeTable& types, size_t from, ProcsOf what) = 0;
  virtual void allDefinitions() = 0;
  // Every definition is handed on; what failed in making their procedures
  // is raised by now.
  virtual void definitionsDone() = 0;
  // The generation failed before the next definition: a failure in making
  // the procedures of those before it, which came first, is raised instead.
  virtual void failing() = 0;
  // After every definition: the recursion check (Making::check), whose
  // failure comes first, then `$` and `encode` over MEMBERS unless there
  // are none, and the module's end.
  virtual void lastParts(const TypeTable& types, const UnionMembers& members) = 0;

 protected:
  // A constant and a record of only a label both give a procedure without
  // parameters; two of one Nim name would redefine each other.
  ParameterlessNames parameterless_;
};

// The tables a module is made with, but for the predicates' memo: the type
// names, what the recursion check and the union take, the tuples' text.
struct ModuleTables {
  TypeTable types;
  RecursionCheck recursion;
  UnionMembers members;
  DirectTypes direct{types, members};
  TreeText tupleText;
};

// The generation itself; every failure is raised from here, in the order the
// parts are made: each definition's type and then its procedures, in
// definition order, then the recursion check.
void generateModule(const Schema& scm, ModuleParts& out, ModuleTables& tables) {
  // A module a reference imports is a name in the module as much as a type
  // is: a type of that name would redefine it. The references are checked
  // and the imports collected in the walk that makes the predicates' memo.
  out.beginPart();
  PNode imports = nn(nkImportStmt, ident("std/typetraits"), ident("preserves"));
  TypeTable& types = tables.types;
  // Each definition that is no constant claims a type, and a variant more.
  const std::function<void()> reserve = [&] { types.reserve(scm->definitions.size() + 16); };
  // With workers the room is made beside the walk, on a thread of its own:
  // zeroing it took the first thread 1 to 2 ms over 100,000 definitions.
  std::optional<Alongside> reserving;
  if (out.walkHelpers() > 0) reserving.emplace(reserve, true);
  PredicateScope memo(scm, imports, out.walkHelpers());
  if (reserving) {
    reserving->finish();
  } else {
    reserve();
  }
  RecursionCheck& recursion = tables.recursion;
  UnionMembers& members = tables.members;
  DirectTypes& direct = tables.direct;

  std::unordered_set<std::string> importedModules;
  for (size_t i = 2; i < imports->len(); ++i) {
    const std::string& module = (*imports)[i]->ident()->s;
    if (module != "std/tables" && !types.contains(module) && !importedModules.contains(module)) {
      importedModules.insert(module);
      types.claim(module, "a module that a reference imports", {});
    }
  }
  out.imports(imports);
  TreeText& tupleText = tables.tupleText;
  Making making{scm, memo, types, direct, members, recursion, tupleText, [&] { recursion.check(types); }};

  try {
    if (out.start(making)) {
      out.allDefinitions();
    } else {
      size_t number = 0;
      for (const auto& [name, def] : scm->definitions) {
        memo.expect(number++, name, def);
        out.beginPart();
        const size_t typesBefore = types.size();
        ProcsOf what = typeDefinition(scm, direct, tupleText, name, def);
        recursion.take(types, typesBefore);
        out.definition(types, typesBefore, std::move(what));
      }
    }
    out.definitionsDone();
  } catch (...) {
    out.failing();
    throw;
  }

  // Without a single type there is nothing for `$` and `encode` to take:
  // a parameter with no type is no Nim, so the parts leave both out.
  out.lastParts(types, members);
}

// The module as one tree.
class ModuleTree final : public ModuleParts {
 public:
  PNode module = newNode(nkStmtList);

  void beginPart() override {}
  void imports(const PNode& importStmt) override { add(module, importStmt); }
  bool start(Making& making) override {
    making_ = &making;
    return false;
  }
  void definition(TypeTable&, size_t, ProcsOf what) override {
    setComment(what);
    const size_t before = procs_.size();
    makeProcs(procs_, making_->scm, what);
    for (size_t i = before; i < procs_.size(); ++i) {
      if (const std::string* procName = parameterlessName(procs_[i])) parameterless_.add(*procName, *what.name);
    }
  }
  void allDefinitions() override {}
  void definitionsDone() override {}
  void failing() override {}
  void lastParts(const TypeTable& types, const UnionMembers& members) override {
    making_->check();
    if (!members.empty()) {
      PNode unionType = unionOf(types, members, 0, members.size());
      procs_.push_back(unionProc("$", ident("string"), unionType, "$"));
      procs_.push_back(unionProc("encode", seqOfBytes(), unionType, "encode"));
    }
    PNode typeSection = newNode(nkTypeSection);
    for (const auto& [name, spec] : types) add(typeSection, spec.node);
    add(module, typeSection);
    add(module, procs_);
  }

 private:
  const Making* making_ = nullptr;
  std::vector<PNode> procs_;
};

// The module as text, written as it is made. The definitions go in batches
// of a few. Alone, the caller's thread makes each batch's types as it fills
// it (every name is claimed there, in order), then its procedures, and
// renders both; the procedures wait aside until every type is written.
// With worker threads, every definition's types are made first and then
// every definition's procedures, each in batches that a worker makes and
// renders, so that both go out where they belong in the module as they
// come. A worker notes the steps its types take on the type table (see
// NotedTypes); the caller's thread takes each batch in order: its types'
// steps on the table, or its procedures' names, and its text. The first
// failure among the types stops them; the procedures of the definitions
// before it are made then all the same, as a failure of theirs comes first.
// A batch's nodes are released once it is taken, and only names and flags
// stay. Rendering the module's statements one by one, and a type section's
// entries one by one, gives the text of the whole tree: the renderer starts
// every statement and entry on a fresh line and carries nothing else from
// one to the next.
class ModuleStream final : public ModuleParts {
 public:
  // With KEPT, what made the module is kept once it is complete, for its
  // caller (see generateNimFile).
  ModuleStream(ModuleText& out, const Threads& threads, bool kept = false)
      : out_(out), batchSize_(std::max<size_t>(threads.batch, 1)), workerCount_(threads.workers), kept_(kept) {
    // Four batches for each worker, and one being filled: while this thread
    // waits for the oldest batch, one slower than the rest, the workers go
    // on with the later ones, which it then takes at once.
    ring_.resize(workerCount_ == 0 ? 1 : 4 * size_t(workerCount_) + 2);
    for (auto& b : ring_) b = std::make_unique<Batch>();
  }
  ~ModuleStream() override { stopWorkers(); }

  void beginPart() override {
    if (!open_) openBatch();
  }
  unsigned walkHelpers() const override { return workerCount_; }
  // One module for each reference: as long as the schema, and done with.
  void imports(const PNode& importStmt) override {
    TreeText text;
    text.render(nn(nkStmtList, importStmt));
    out_.append(text.view());
    open_ = nullptr;
    using_.reset();
    ring_[0]->entryNodes.reset();
  }
  bool start(Making& making) override {
    making_ = &making;
    // Other threads may only ask a memo that no question changes; a schema
    // with a failing chain is made here alone, as it fails anyway.
    if (workerCount_ == 0 || !making.memo.resolveAll(making.scm)) return false;
    for (unsigned i = 0; i < workerCount_; ++i) {
      try {
        workers_.emplace_back([this] { workerLoop(); });
      } catch (const std::system_error&) {
        break;  // the threads there are do the work, or this one alone
      }
    }
    if (workers_.empty()) return false;
    try {
      writer_ = threads::Thread([this] { writerLoop(); });
    } catch (const std::system_error&) {
      // This thread writes, then.
    }
    threaded_ = true;
    return true;
  }
  void definition(TypeTable& types, size_t from, ProcsOf what) override {
    Batch& b = *open_;
    Def& d = b.add();
    d.clear();
    d.name = what.name;
    d.def = what.def;
    d.what = std::move(what);
    for (size_t i = from; i < types.size(); ++i) {
      // The entries' nodes go with the batch; an entry is looked up
      // afterwards by name only. Its node is changed in place rather than
      // put again by name: no look-up is paid, and the table's bookkeeping
      // of its names is the same either way.
      auto& spec = const_cast<TypeSpec&>(at(types, i).second);
      b.entries.push_back(spec.node);
      spec.node = retired_;
    }
    d.entriesEnd = b.entries.size();
    if (b.size == batchSize_) submit();
  }
  void allDefinitions() override {
    const Definitions& defs = making_->scm->definitions;
    size_t number = 0;
    for (const auto& [name, def] : defs) {
      if (typesFailure_) break;
      fill(number++, name, def);
    }
    drain();
    size_t procsOf = defs.size();
    if (typesFailure_) {
      // A failure in rendering a definition's types comes after its
      // procedures' own.
      procsOf = typesFailedAt_ + (typesFailedLate_ ? 1 : 0);
    } else {
      // The table is complete, and only read from here on.
      checkThenBreak_ = [this] {
        making_->check();
        breaksAhead();
      };
      checking_.emplace(checkThenBreak_, true);
    }
    procsPhase_ = true;
    // Every batch is taken: what the types' batches hold (their entries'
    // nodes, their room for text) goes, and the procedures' batches make
    // their own in that room.
    for (auto& b : ring_) b = std::make_unique<Batch>();
    number = 0;
    for (const auto& [name, def] : defs) {
      if (number == procsOf) break;
      fill(number++, name, def);
    }
    drain();
    if (typesFailure_) {
      failed_ = true;
      std::rethrow_exception(typesFailure_);
    }
  }
  void definitionsDone() override {
    drain();
    waitForWriter();
    stopWorkers();
    // The batches' room goes before the union is made.
    ring_.clear();
    maker_.reset();
    helper_.reset();
    std::vector<Text>().swap(texts_);
  }
  void failing() override {
    // The workers read the memo and the schema, which go with the
    // generation that failed.
    struct Stop {
      ModuleStream& stream;
      ~Stop() { stream.stopWorkers(); }
    } stop{*this};
    checking_.reset();
    // A batch's own failure is the first there is.
    if (failed_) return;
    drain();
  }
  void lastParts(const TypeTable& types, const UnionMembers& members) override {
    // With workers, the check has been going on since the types were made,
    // and the union's pieces are made after it on its thread. Its failure
    // comes before any of the union's.
    if (!checking_) checking_.emplace(making_->check, false);
    checking_->finish();
    if (!members.empty()) {
      writeUnionProc(types, members, "$", [] { return ident("string"); });
      writeUnionProc(types, members, "encode", seqOfBytes);
    }
    out_.takeAside();
    // With workers the module is large: what made it goes while it is put
    // in place: about 3 ms off 100,000 definitions. So does what rendered
    // the union's pieces, which the module's end would only free once it
    // is in place.
    if (threaded_) {
      out_.complete();
      if (kept_) return;
      unionText_.reset();
      std::string().swap(breaksHeld_);
    }
  }

 private:
  // A definition of a batch, and what was made of it.
  struct Def {
    // Which definition, where a worker makes its types.
    size_t number = 0;
    const std::string* name = nullptr;
    const SchemaNode* def = nullptr;
    NotedTypes noted;
    bool typed = false;  // its types were made without a failure
    ProcsOf what{};
    size_t entriesEnd = 0;  // where its entries end in the batch's, made here
    size_t record = 0;  // where its record starts in the batch's log, on a worker
    void clear() { typed = false; }
  };
  // A batch of definitions and, once made, their text and any failure.
  struct Batch {
    Batch() { entryNodes.retire(); }
    NodeArena entryNodes;  // the type entries' nodes, where this thread makes them alone
    BatchLog log;  // what a worker noted of each definition
    bool ofProcs = false;  // of procedures only, after every type
    std::vector<Def> defs;  // the first `size` in use; the rest kept for their room
    size_t size = 0;
    std::vector<PNode> entries;  // made by the caller's thread
    TreeText types;
    TreeText procs;
    // The names of the procedures without parameters, by definition.
    std::vector<std::pair<size_t, std::string>> parameterless;
    // The first failure: in making definition `failedAt`'s procedures, or
    // after its procedures' names are claimed, in rendering them.
    std::exception_ptr failure;
    size_t failedAt = 0;
    bool failedRendering = false;
    bool broken = false;  // failed before its definitions were made
    std::atomic<bool> done = false;  // read unlocked to take what is ready
    // The types' text to write instead, where a definition's types were
    // made again.
    bool remade = false;
    std::string remadeTypes;

    // A definition to fill; what was made of it before is cleared by
    // whoever makes it again (see Def::clear).
    Def& add() {
      if (size == defs.size()) defs.emplace_back();
      return defs[size++];
    }
  };
  // With workers, the batches' text is written by a thread of its own, in
  // order, once each is taken. The text leaves its batch, which is free at
  // once, for a slot of a ring that this thread fills and the writer
  // empties, without a lock between them (taking one cost this thread as
  // much as the rest of handing the text over); a slot's strings, once
  // written, are the room that the next text put there is made in. A
  // megabyte at most waits.
  struct Text {
    std::string types;
    std::string procs;
    size_t size = 0;  // as queued_ counts it
  };
  static constexpr size_t kMostQueued = size_t(1) << 20;
  // A worker lets its nodes go after this many definitions of a batch,
  // which may hold more: a batch of 64 held twice the nodes of 32 at a
  // time, 1 MB more at the peak over 100,000 definitions, for no speed.
  static constexpr size_t kNodesHeld = 32;
  // Every slot keeps the room of the largest text it held: 32 slots of
  // batches of 64 hold as much text as 64 of batches of 32 did, and 0.7 MB
  // less room at the peak over 100,000 definitions than 64 of them.
  static constexpr size_t kTextSlots = 32;

  // What a thread that makes batches keeps from one to the next.
  struct Maker {
    Maker() {
      nodes.retire();
      entryNodes.retire();
    }
    NodeArena nodes;
    // The type entries' nodes of the batch a worker makes: they go once its
    // text is rendered, as the caller's thread takes only its log. Kept here
    // rather than in each batch, the ring holds no room for nodes.
    NodeArena entryNodes;
    std::vector<PNode> procs;
    TreeText tupleText;
    std::vector<PNode> pending;
    std::vector<RecursionCheck::UsedName> used;
    RecursionCheck::Recent recent;
  };

  ModuleText& out_;
  const size_t batchSize_;
  const unsigned workerCount_;
  Making* making_ = nullptr;
  bool typeKeyword_ = false;
  bool failed_ = false;  // a batch's failure was raised
  bool threaded_ = false;  // the definitions are made on workers
  // Filling batches of procedures, after the types'.
  bool procsPhase_ = false;
  // The first failure among the types, at definition number typesFailedAt_:
  // late when it came in rendering them, after the procedures' names.
  std::exception_ptr typesFailure_;
  size_t typesFailedAt_ = 0;
  bool typesFailedLate_ = false;
  PNode retired_ = sharedEmpty();  // in the arena that outlasts the batches
  // The union's pieces, rendered for `$` and kept for `encode` unless
  // they take more than a few megabytes (millions of types). Their
  // renderer goes as soon as the module is complete.
  static constexpr size_t kBreaksKept = size_t(16) << 20;
  const bool kept_;
  std::optional<TreeText> unionText_{std::in_place};
  std::string breaksHeld_;
  bool breaksKept_ = false;
  // With workers, the pieces are made after the check, on its thread,
  // while the procedures are made.
  std::function<void()> checkThenBreak_;
  // Declared after what its thread uses, so that it ends first.
  std::optional<Alongside> checking_;

  // Batch number n is ring_[n % size]; those from merged_ up to submitted_
  // are being made or waiting to be taken, and open_ is being filled.
  std::vector<std::unique_ptr<Batch>> ring_;
  std::atomic<size_t> submitted_ = 0;
  size_t merged_ = 0;
  Batch* open_ = nullptr;
  std::optional<NodeArena::Use> using_;  // the open batch's arena, while it is filled
  std::optional<Maker> maker_;           // this thread's, when there are no workers
  std::optional<Maker> helper_;          // this thread's, when it helps the workers

  // Shared with the workers and the writer, who look at these rather than
  // wait to be woken: waking a thread would cost this one about as much
  // as a batch. A count's new value publishes what was made before it.
  std::atomic<size_t> taken_ = 0;    // batches workers have taken
  std::atomic<bool> stopping_ = false;
  // The text waiting for the writer: slots from written_ up to filled_,
  // and their size.
  std::vector<Text> texts_ = std::vector<Text>(kTextSlots);
  std::atomic<size_t> filled_ = 0;
  std::atomic<size_t> written_ = 0;
  std::atomic<size_t> queued_ = 0;
  std::exception_ptr writeFailure_;  // published with written_
  // Workers that could not start, and the first one's failure.
  std::mutex lostLock_;
  std::atomic<size_t> lostWorkers_ = 0;
  std::exception_ptr lostWorker_;  // under lostLock_
  std::vector<threads::Thread> workers_;
  threads::Thread writer_;

  void fill(size_t number, const std::string& name, const SchemaNode& def) {
    if (!open_) openBatch();
    Def& d = open_->add();
    d.number = number;
    d.name = &name;
    d.def = &def;
    if (open_->size == batchSize_) submit();
  }
  void drain() {
    if (open_) submit();
    while (merged_ < submitted_) merge();
  }

  void openBatch() {
    if (submitted_ - merged_ == ring_.size()) merge();
    open_ = ring_[submitted_ % ring_.size()].get();
    open_->ofProcs = procsPhase_;
    // Alone, this thread makes the entries' nodes in it.
    if (workers_.empty()) using_.emplace(open_->entryNodes);
  }

  void submit() {
    using_.reset();
    Batch& b = *open_;
    open_ = nullptr;
    if (workers_.empty()) {
      ++submitted_;
      if (!maker_) maker_.emplace();
      make(b, *maker_);
      b.done = true;
      return;
    }
    submitted_.store(submitted_ + 1, std::memory_order_release);
    // What is made is taken at once, so that its text goes out and its room
    // comes free early.
    while (merged_ < submitted_ && ring_[merged_ % ring_.size()]->done.load(std::memory_order_acquire)) {
      merge();
    }
  }

  // A worker that cannot start (no memory for its own) leaves the batches
  // to the others; when none is left, the module fails with its failure,
  // unless this thread makes the batches itself (see helpWhileMaking).
  void workerLoop() {
    try {
      PredicateScope::Reader reader(making_->memo);
      Maker maker;
      workOn(reader, maker);
    } catch (...) {
      {
        std::lock_guard<std::mutex> hold(lostLock_);
        if (!lostWorker_) lostWorker_ = std::current_exception();
      }
      lostWorkers_.fetch_add(1, std::memory_order_release);
    }
  }

  void workOn(PredicateScope::Reader& reader, Maker& maker) {
    for (;;) {
      await([&] {
        return stopping_.load(std::memory_order_acquire) ||
               taken_.load(std::memory_order_relaxed) < submitted_.load(std::memory_order_acquire);
      });
      // Stopping: what is left was given up with the module.
      if (stopping_.load(std::memory_order_acquire)) return;
      takeBatch(reader, maker, false);
    }
  }

  // Takes the oldest batch that no thread has taken and makes it, unless
  // there is none (or PROCSONLY and it is of types): false then.
  bool takeBatch(PredicateScope::Reader& reader, Maker& maker, bool procsOnly) {
    size_t number = taken_.load(std::memory_order_relaxed);
    if (number >= submitted_.load(std::memory_order_acquire)) return false;
    // Only this module's own thread asks for procedures alone, and it is
    // the one that puts new batches in the ring: any other looks at a batch
    // once it has taken it, which was put there before it was submitted.
    if (procsOnly && !ring_[number % ring_.size()]->ofProcs) return false;
    if (!taken_.compare_exchange_weak(number, number + 1, std::memory_order_acq_rel)) {
      return true;  // another thread took it; there may be more
    }
    Batch* b = ring_[number % ring_.size()].get();
    try {
      b->log.clear();
      if (b->ofProcs) {
        makeProcsOnly(*b, maker, reader);
      } else {
        makeTypes(*b, maker, reader);
      }
    } catch (...) {
      // Only memory runs out here; the batch fails as a whole.
      b->failure = std::current_exception();
      b->broken = true;
    }
    b->done.store(true, std::memory_order_release);
    return true;
  }

  // While the procedures' batch B is being made, this thread makes later
  // ones rather than wait: its merging leaves it idle, and its core is
  // one more for making them.
  void helpWhileMaking(const Batch& b) {
    if (b.done.load(std::memory_order_acquire)) return;
    if (!helper_) helper_.emplace();
    PredicateScope::Reader reader(making_->memo);
    while (!b.done.load(std::memory_order_acquire) && takeBatch(reader, *helper_, true)) {
    }
  }

  void stopWorkers() {
    stopping_.store(true, std::memory_order_release);
    for (threads::Thread& t : workers_) t.join();
    workers_.clear();
    if (writer_.joinable()) writer_.join();
  }

  // Makes a definition's types with its steps noted, on a worker.
  void typeNoted(Batch& b, Def& d, Maker& m, PredicateScope::Reader& reader) {
    NodeArena::Use use(m.entryNodes);
    d.clear();
    reader.expect(d.number, *d.name, *d.def);
    const size_t record = NotedDefinition::begin(b.log);
    d.record = record;
    d.noted.start(b.log);
    try {
      d.what = typeDefinition(making_->scm, d.noted, m.tupleText, *d.name, *d.def);
      d.typed = true;
    } catch (...) {
      d.noted.failed(std::current_exception());
    }
    NotedDefinition::end(b.log, record, d.noted, d.typed, making_->recursion, m.pending, m.used, m.recent);
  }

  // Makes a batch's types with their steps noted, rendering each
  // definition's as soon as they are made and no more after the first
  // failure. Their nodes go every kNodesHeld definitions.
  void makeTypes(Batch& b, Maker& m, PredicateScope::Reader& reader) {
    bool rendering = true;
    for (size_t i = 0; i < b.size; ++i) {
      typeNoted(b, b.defs[i], m, reader);
      if (rendering) rendering = renderTypes(b, i, m);
      if ((i + 1) % kNodesHeld == 0) {
        m.nodes.reset();
        m.entryNodes.reset();
      }
    }
    m.nodes.reset();
    m.entryNodes.reset();
  }

  // Renders definition I's types, made; false at a failure, which is the
  // batch's first. A definition whose types failed is skipped, as its
  // failure is raised when its steps are taken.
  bool renderTypes(Batch& b, size_t i, Maker& m) {
    Def& d = b.defs[i];
    if (d.typed) {
      NodeArena::Use use(m.nodes);
      try {
        // Its entries' arena keeps the comment, which goes with them.
        NodeArena::Use entries(m.entryNodes);
        setComment(d.what);
      } catch (...) {
        b.failure = std::current_exception();
        b.failedAt = i;
        return false;
      }
      try {
        for (const auto& [name, spec] : d.noted.entries()) renderEntry(b.types, spec.node);
      } catch (...) {
        b.failure = std::current_exception();
        b.failedAt = i;
        b.failedRendering = true;
        return false;
      }
    }
    NotedDefinition::typesEnd(b.log, d.record, b.types.size());
    return true;
  }

  // Makes and renders the procedures of a batch of definitions whose types
  // are all made, stopping at the first failure.
  void makeProcsOnly(Batch& b, Maker& m, PredicateScope::Reader& reader) {
    NodeArena::Use use(m.nodes);
    const Schema& scm = making_->scm;
    ProcsOf what;
    for (size_t i = 0; i < b.size; ++i) {
      Def& d = b.defs[i];
      reader.expect(d.number, *d.name, *d.def);
      const bool made = makeProcsOf(b, m, i, [&]() -> const ProcsOf& {
        // What its types' making would tell: a constant's procedures are
        // made from its name, the others' from their type's.
        std::string type = isConstDefinition(scm, *d.name, *d.def) ? std::string() : typeName(*d.name);
        what = ProcsOf{d.name, d.def, std::move(type), {}};
        return what;
      }, [] {});
      if (!made) break;
      if ((i + 1) % kNodesHeld == 0) {
        m.procs.clear();
        m.nodes.reset();
      }
    }
    m.procs.clear();
    m.nodes.reset();
  }

  // Alone, makes the batch's procedures, its types being made as it was
  // filled, and renders both, stopping at the first failure.
  void make(Batch& b, Maker& m) {
    NodeArena::Use use(m.nodes);
    size_t entry = 0;
    for (size_t i = 0; i < b.size; ++i) {
      Def& d = b.defs[i];
      const bool made = makeProcsOf(b, m, i, [&]() -> const ProcsOf& {
        NodeArena::Use entries(b.entryNodes);
        setComment(d.what);
        return d.what;
      }, [&] {
        for (; entry < d.entriesEnd; ++entry) renderEntry(b.types, b.entries[entry]);
      });
      if (!made) break;
    }
    m.procs.clear();
    m.nodes.reset();
    b.entries.clear();
  }

  // Makes the procedures of the batch's definition I from what WHAT()
  // gives, noting the names of those without parameters, then renders them
  // after what RENDERFIRST renders. False at a failure, which is the
  // batch's first: in making them, or after their names, in rendering.
  template <typename What, typename RenderFirst>
  bool makeProcsOf(Batch& b, Maker& m, size_t i, What what, RenderFirst renderFirst) {
    try {
      const ProcsOf& of = what();
      m.procs.clear();
      makeProcs(m.procs, making_->scm, of);
      for (const PNode& proc : m.procs) {
        if (const std::string* procName = parameterlessName(proc)) b.parameterless.emplace_back(i, *procName);
      }
    } catch (...) {
      b.failure = std::current_exception();
      b.failedAt = i;
      return false;
    }
    try {
      renderFirst();
      if (!m.procs.empty()) b.procs.render(nn(nkStmtList, m.procs));
    } catch (...) {
      b.failure = std::current_exception();
      b.failedAt = i;
      b.failedRendering = true;
      return false;
    }
    return true;
  }

  // The entry as the section would print it, without the keyword.
  static void renderEntry(TreeText& text, const PNode& entry) {
    const size_t start = text.size();
    text.render(nn(nkTypeSection, entry));
    text.erase(start, std::string_view("type").size());
  }

  // The table's entries from FROM on are rendered or taken: their nodes go
  // with their batch, and they are looked up afterwards by name only.
  void retireEntries(size_t from) {
    for (size_t t = from; t < making_->types.size(); ++t) {
      const_cast<TypeSpec&>(at(making_->types, t).second).node = retired_;
    }
  }

  // Takes the oldest batch once it is made: its types' steps or its
  // procedures' names, its failures in the order they would come one
  // definition after another, and its text.
  void merge() {
    Batch& b = *ring_[merged_ % ring_.size()];
    if (!workers_.empty()) {
      if (b.ofProcs) helpWhileMaking(b);
      await([&] {
        return b.done.load(std::memory_order_acquire) ||
               lostWorkers_.load(std::memory_order_acquire) == workers_.size();
      }, false);
      if (!b.done.load(std::memory_order_acquire)) {
        failed_ = true;
        std::lock_guard<std::mutex> hold(lostLock_);
        std::rethrow_exception(lostWorker_);
      }
      if (b.broken) {
        failed_ = true;
        std::rethrow_exception(b.failure);
      }
    }
    ++merged_;
    try {
      if (workers_.empty() || b.ofProcs) {
        takeProcs(b);
      } else {
        takeTypes(b);
      }
    } catch (...) {
      failed_ = true;
      throw;
    }
    b.size = 0;
    b.parameterless.clear();
    if (writer_.joinable()) {
      handToWriter(b);
    } else {
      writeText(b);
    }
    b.failure = nullptr;
    b.failedRendering = false;
    b.broken = false;
    b.done = false;
    // Alone, this thread made the entries' nodes; a worker releases them
    // when it takes the batch again.
    if (workers_.empty()) b.entryNodes.reset();
  }

  // A batch's procedures' failures and names (and, alone, its types'
  // failures, raised as they were made): what they raise comes first.
  void takeProcs(Batch& b) {
    size_t k = 0;
    for (size_t i = 0; i < b.size; ++i) {
      const Def& d = b.defs[i];
      if (b.failure && b.failedAt == i && !b.failedRendering) std::rethrow_exception(b.failure);
      for (; k < b.parameterless.size() && b.parameterless[k].first == i; ++k) {
        parameterless_.add(b.parameterless[k].second, *d.name);
      }
      if (b.failure && b.failedAt == i) {
        // Its types' rendering failed before its procedures' would.
        if (typesFailure_ && typesFailedLate_ && d.number == typesFailedAt_) std::rethrow_exception(typesFailure_);
        std::rethrow_exception(b.failure);
      }
    }
  }

  // A batch's types' steps on the table. The first failure is kept rather
  // than raised, as one of the procedures before it may come first; the
  // batch's text goes out only while there is none.
  void takeTypes(Batch& b) {
    if (typesFailure_) {
      b.types.clear();
      return;
    }
    // The text as it goes out, where a definition's had to be made again.
    std::string& types = b.remadeTypes;
    size_t typesFrom = 0;
    const char* record = b.log.data();
    for (size_t at = 0; at < b.log.size(); at += 64) __builtin_prefetch(record + at);
    // The slots in the tables of the definition three ahead are asked for
    // while this one is taken: the next one's came too late to hide the wait
    // (the types took about 1.5 ms longer over 100,000 definitions).
    constexpr size_t kAhead = 3;
    const char* const logEnd = b.log.data() + b.log.size();
    const char* ahead = record;
    auto prefetchAhead = [&] {
      if (ahead >= logEnd) return;
      const NotedDefinition next(ahead);
      next.prefetch(making_->direct);
      ahead = next.next();
    };
    for (size_t k = 0; k < kAhead; ++k) prefetchAhead();
    for (size_t i = 0; i < b.size; ++i) {
      Def& d = b.defs[i];
      const NotedDefinition noted(record);
      record = noted.next();
      bool late = false;
      try {
        prefetchAhead();
        if (!noted.agrees(making_->types)) {
          if (!b.remade) {
            types = b.types.view().substr(0, typesFrom);
            b.remade = true;
          }
          remakeTypes(d, types);
        } else {
          const size_t typesBefore = making_->types.size();
          noted.replay(making_->direct, retired_);
          if (noted.failed()) std::rethrow_exception(d.noted.failure());
          // Its entries are the table's from typesBefore on, in order.
          noted.takeUsed(making_->recursion, typesBefore);
          if (b.remade) types += b.types.view().substr(typesFrom, noted.typesEnd() - typesFrom);
        }
        // What failed after it was made stays the first failure.
        if (b.failure && b.failedAt == i) {
          late = b.failedRendering;
          std::rethrow_exception(b.failure);
        }
      } catch (...) {
        typesFailure_ = std::current_exception();
        typesFailedAt_ = d.number;
        typesFailedLate_ = late;
        b.types.clear();
        b.remade = false;
        types.clear();
        return;
      }
      typesFrom = noted.typesEnd();
    }
  }

  // A definition whose types were made on a wrong answer, made again here
  // as if alone: its types on the table, and their text.
  void remakeTypes(const Def& d, std::string& types) {
    NodeArena arena;
    const size_t typesBefore = making_->types.size();
    ProcsOf what = typeDefinition(making_->scm, making_->direct, making_->tupleText, *d.name, *d.def);
    making_->recursion.take(making_->types, typesBefore);
    setComment(what);
    TreeText text;
    for (size_t t = typesBefore; t < making_->types.size(); ++t) {
      renderEntry(text, at(making_->types, t).second.node);
    }
    retireEntries(typesBefore);
    types += text.view();
  }

  // The batch's text goes out, and its room is kept.
  void writeText(Batch& b) {
    write(b.remade ? std::string_view(b.remadeTypes) : b.types.view(), b.procs.view());
    b.types.clear();
    b.procs.clear();
    b.remade = false;
    b.remadeTypes.clear();
  }

  void handToWriter(Batch& b) {
    const size_t slot = filled_.load(std::memory_order_relaxed);
    await([&] { return slot - written_.load(std::memory_order_acquire) < kTextSlots; }, false);
    Text& text = texts_[slot % kTextSlots];
    if (b.remade) {
      std::swap(text.types, b.remadeTypes);
      b.remadeTypes.clear();
      b.types.clear();
      b.remade = false;
    } else {
      text.types = b.types.swapText(std::move(text.types));
    }
    text.procs = b.procs.swapText(std::move(text.procs));
    // Each text counts one more than its size, so that none counts nothing.
    text.size = text.types.size() + text.procs.size() + 1;
    const size_t size = text.size;
    queued_.fetch_add(size, std::memory_order_relaxed);
    filled_.store(slot + 1, std::memory_order_release);
    if (queued_.load(std::memory_order_relaxed) > kMostQueued) {
      await([&] { return queued_.load(std::memory_order_acquire) <= kMostQueued / 2; }, false);
    }
  }

  void writerLoop() {
    for (;;) {
      const size_t slot = written_.load(std::memory_order_relaxed);
      await([&] {
        return stopping_.load(std::memory_order_acquire) || filled_.load(std::memory_order_acquire) != slot;
      });
      if (stopping_.load(std::memory_order_acquire)) return;
      Text& text = texts_[slot % kTextSlots];
      try {
        write(text.types, text.procs);
      } catch (...) {
        if (!writeFailure_) writeFailure_ = std::current_exception();
      }
      const size_t size = text.size;
      // Its room stays for the next text of the slot.
      text.types.clear();
      text.procs.clear();
      queued_.fetch_sub(size, std::memory_order_relaxed);
      written_.store(slot + 1, std::memory_order_release);
    }
  }

  // Waits until every batch taken is written; raises what writing raised.
  void waitForWriter() {
    if (!writer_.joinable()) return;
    await([&] {
      return written_.load(std::memory_order_acquire) == filled_.load(std::memory_order_relaxed);
    }, false);
    if (writeFailure_) std::rethrow_exception(writeFailure_);
  }

  void write(std::string_view types, std::string_view procs) {
    if (!types.empty()) {
      // The section's keyword comes with its first entry; an empty
      // section prints nothing.
      if (!typeKeyword_) out_.append("\ntype");
      typeKeyword_ = true;
      out_.append(types);
    }
    if (procs.empty()) return;
    // With workers, the procedures come after every type already.
    if (threaded_) {
      out_.append(procs);
    } else {
      out_.appendAside(procs);
    }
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
    const size_t head = unionHead(types, members);
    const size_t last = members.size() - 1;
    // The text follows the procedures held aside.
    auto append = [&](std::string_view text) {
      out_.takeAside();
      out_.append(text);
    };
    if (head >= last) {
      append(render(members.size(), members.size()));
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
      append(render(members.size(), members.size()));
      return;
    }
    const std::string_view start = std::string_view(text).substr(0, split);
    if (breaksKept_) {
      // The same members after the same stretch: the same pieces.
      append(start);
      out_.append(breaksHeld_);
    } else {
      // Each piece stands alone: with workers, a few are rendered at once,
      // smaller ones, as the nodes of all of them are held at once.
      const size_t together = std::min<size_t>(std::max<size_t>(1, workerCount_), 4);
      const size_t kBatch = together == 1 ? 4096 : 1024;
      // The pieces are held until the text before them can go out, then
      // written as they come once they grow too many to keep.
      std::vector<std::string> pieces(together);
      size_t from = head;
      PieceCrew crew(together - 1, [&](size_t k) {
        TreeText text;
        const size_t begin = from + k * kBatch;
        pieces[k] = breaksIn(text, types, members, begin, std::min(members.size(), begin + kBatch));
      });
      bool keep = true;
      for (; from < members.size(); from += kBatch * together) {
        const size_t count = std::min(together, (members.size() - from + kBatch - 1) / kBatch);
        crew.run(count);
        if (from == head) {
          size_t first = 0;
          for (size_t k = 0; k < count; ++k) first += pieces[k].size();
          reserveBreaks(first, std::min(members.size() - head, kBatch * count), members.size() - head);
        }
        for (size_t k = 0; k < count; ++k) {
          const std::string_view piece = pieces[k];
          if (keep && breaksHeld_.size() + piece.size() > kBreaksKept) {
            keep = false;
            append(start);
            out_.append(breaksHeld_);
            std::string().swap(breaksHeld_);
          }
          if (keep) {
            breaksHeld_ += piece;
          } else {
            out_.append(piece);
          }
        }
      }
      if (keep) {
        append(start);
        out_.append(breaksHeld_);
      }
      breaksKept_ = keep;
    }
    out_.append(std::string_view(text).substr(split + lastPiece.size()));
  }

  // Room for the pieces of ALL members, twice what the first MADE of them,
  // FIRST bytes long, make it seem: grown by doubling, the old room and the
  // new would be held side by side at the module's peak, while room never
  // written to takes no memory.
  void reserveBreaks(size_t first, size_t made, size_t all) {
    const double expected = 2.0 * double(first) * double(all) / double(made);
    if (expected <= double(kBreaksKept)) breaksHeld_.reserve(size_t(expected));
  }

  // The first stretch of a union: its first members up to a few lines' width.
  static size_t unionHead(const TypeTable& types, const UnionMembers& members) {
    constexpr size_t kHeadWidth = 200;  // well past any width the renderer compares
    size_t head = 0;
    for (size_t width = 0; head < members.size() && width < kHeadWidth; ++head) {
      width += at(types, members[head].type()).first.size();
    }
    return head;
  }

  // Makes and keeps the union's pieces as `$` would make them, unless they
  // take more than kBreaksKept: where anything fails, `$` makes them as
  // before. On the check's thread, whose memory the check has let go.
  void breaksAhead() {
    const TypeTable& types = making_->types;
    const UnionMembers& members = making_->members;
    const size_t head = unionHead(types, members);
    if (head + 1 >= members.size()) return;
    try {
      // A few members' nodes at a time: these are held beside the
      // procedures' batches.
      constexpr size_t kBatch = 1024;
      TreeText text;
      for (size_t from = head; from < members.size(); from += kBatch) {
        const std::string_view piece = breaksIn(text, types, members, from, std::min(members.size(), from + kBatch));
        if (from == head) reserveBreaks(piece.size(), std::min(members.size() - head, kBatch), members.size() - head);
        if (breaksHeld_.size() + piece.size() > kBreaksKept) {
          std::string().swap(breaksHeld_);
          return;
        }
        breaksHeld_ += piece;
      }
      breaksKept_ = true;
    } catch (...) {
      std::string().swap(breaksHeld_);
    }
  }

  // The pieces of members FROM to TO as they follow a member that ends a
  // union too long for its line: rendered after a name too long for any.
  // The text stays until the next call.
  std::string_view breaks(const TypeTable& types, const UnionMembers& members, size_t from,
                          size_t to) {
    return breaksIn(*unionText_, types, members, from, to);
  }
  static std::string_view breaksIn(TreeText& text, const TypeTable& types, const UnionMembers& members,
                                   size_t from, size_t to) {
    NodeArena arena;
    const std::string wide(100, 'x');
    text.clear();
    text.render(unionOf(types, members, from, to, ident(wide)));
    return text.view().substr(wide.size());
  }
};

}  // namespace

void missingTypeGenerator(const SchemaNode& pattern) {
  throw errors::ValueError(std::string("Missing type generator for ") + kindName(pattern->kind()) +
                           " " + toString(pattern));
}

PNode buildModule(const Schema& scm) {
  ModuleTree tree;
  ModuleTables tables;
  generateModule(scm, tree, tables);
  return tree.module;
}

Threads threadsFor(const Schema& scm) {
  // Below several thousand definitions threads cost more than they save,
  // and each takes half a megabyte or so of its own: one for every four
  // thousand definitions. A worker does about twice the caller's work on a
  // batch, so fewer than two of them, or fewer than four cores for all the
  // threads, are slower than the caller's thread alone.
  constexpr size_t kDefinitionsPerWorker = 4096;
  constexpr unsigned kMostWorkers = 10;
  const size_t byWork = scm->definitions.size() / kDefinitionsPerWorker;
  if (byWork < 2) return Threads{0, 32};
  const unsigned cores = preserves::schemas::usableCores();
  if (cores < 4) return Threads{0, 32};
  // Batches of 64: each costs the caller's thread and the workers a few
  // microseconds of its own, waiting on one another and handing it over,
  // so that over 100,000 definitions they took about 6 ms less than
  // batches of 32 (medians of 60 runs in turns). Batches of 128 were 1 to
  // 3 ms faster again, but held 2 MB more at the peak, close to its goal.
  return Threads{unsigned(std::min<size_t>(std::min(cores - 1, kMostWorkers), byWork)), 64};
}

std::string renderModule(const Schema& scm) { return renderModule(scm, threadsFor(scm)); }

std::string renderModule(const Schema& scm, const Threads& threads) {
  NodeArena arena;
  StringModuleText text;
  ModuleTables tables;
  ModuleStream stream(text, threads);
  generateModule(scm, stream, tables);
  return text.take();
}

void generateNimFile(const Schema& scm, const std::string& path, std::shared_ptr<void>* leftovers) {
  generateNimFile(scm, path, threadsFor(scm), leftovers);
}

void generateNimFile(const Schema& scm, const std::string& path, const Threads& threads,
                     std::shared_ptr<void>* leftovers) {
  struct Made {
    NodeArena arena;
    ModuleTables tables;
  };
  auto made = std::make_unique<Made>();
  // The file is opened first, but any failure of its own waits for the
  // module's: those come first.
  ModuleFile file(path);
  auto stream = std::make_unique<ModuleStream>(file, threads, leftovers != nullptr);
  generateModule(scm, *stream, made->tables);
  file.commit();
  if (leftovers) {
    // Its workers are stopped, and it writes to the file no more; this
    // thread's nodes go where they went before.
    made->arena.retire();
    struct Kept {
      std::unique_ptr<Made> made;
      std::unique_ptr<ModuleStream> stream;
    };
    *leftovers = std::make_shared<Kept>(Kept{std::move(made), std::move(stream)});
  }
}

}  // namespace tarnwick
