// The schema model, its printer in schema syntax, and the schema reader.
#pragma once

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/errors.h"
#include "preserves/preserves.h"
#include "preserves/schemas/node_ref.h"

namespace preserves::schemas {

// Ordinals and names matter: the generator prints the names.
enum SchemaNodeKind : uint8_t {
  snkOr,
  snkAnd,
  snkAlt,
  snkAny,
  snkAtom,
  snkEmbedded,
  snkLiteral,
  snkSequenceOf,
  snkSetOf,
  snkDictOf,
  snkRecord,
  snkTuple,
  snkVariableTuple,
  snkDictionary,
  snkNamed,
  snkRef,
};

enum AtomKind : uint8_t { akBool, akFloat, akDouble, akInt, akString, akBytes, akSymbol };

// The kind's name as written, e.g. "snkRecord".
const char* kindName(SchemaNodeKind kind);
// The atom's text form, e.g. "int".
const char* atomName(AtomKind atom);
// Whether nodes of this kind hold their children in `nodes`.
bool hasNodes(SchemaNodeKind kind);

class SchemaArena;

// One node of a pattern tree. Payload fields are guarded by kind: a field
// the kind does not have raises FieldDefect.
class SchemaNodeObj {
 public:
  explicit SchemaNodeObj(SchemaNodeKind kind);
  SchemaNodeKind kind() const { return kind_; }

  // snkAlt
  std::string& altLabel();
  SchemaNode& altBranch();
  // snkAtom
  AtomKind& atom();
  // snkEmbedded
  SchemaNode& embed();
  // snkLiteral
  Preserve& value();
  // snkNamed
  std::string& name();
  SchemaNode& pattern();
  // snkRef: the dotted name's components, as written.
  std::vector<std::string>& refPath();
  // every other kind
  std::vector<SchemaNode>& nodes();

  const std::string& altLabel() const { return const_cast<SchemaNodeObj*>(this)->altLabel(); }
  const SchemaNode& altBranch() const { return const_cast<SchemaNodeObj*>(this)->altBranch(); }
  AtomKind atom() const { return const_cast<SchemaNodeObj*>(this)->atom(); }
  const SchemaNode& embed() const { return const_cast<SchemaNodeObj*>(this)->embed(); }
  const Preserve& value() const { return const_cast<SchemaNodeObj*>(this)->value(); }
  const std::string& name() const { return const_cast<SchemaNodeObj*>(this)->name(); }
  const SchemaNode& pattern() const { return const_cast<SchemaNodeObj*>(this)->pattern(); }
  const std::vector<std::string>& refPath() const {
    return const_cast<SchemaNodeObj*>(this)->refPath();
  }
  const std::vector<SchemaNode>& nodes() const { return const_cast<SchemaNodeObj*>(this)->nodes(); }

  ~SchemaNodeObj();
  SchemaNodeObj(const SchemaNodeObj&) = delete;
  SchemaNodeObj& operator=(const SchemaNodeObj&) = delete;

 private:
  // The kind says which member of the union is live: one payload for each
  // kind keeps a node at 56 bytes, which a schema holds millions of.
  struct Labelled {
    std::string text;  // altLabel, name
    SchemaNode child;  // altBranch, pattern
  };
  SchemaNodeKind kind_;
  AtomKind atom_ = akBool;  // atom
  union {
    Labelled labelled_;              // snkAlt, snkNamed
    SchemaNode child_;               // snkEmbedded
    Preserve value_;                 // snkLiteral
    std::vector<std::string> path_;  // snkRef
    std::vector<SchemaNode> nodes_;  // the kinds with nodes
  };
};

// Where schema nodes are made while it is the innermost one current in this
// thread (outside any, in one that lasts as long as the process). Its end
// destroys every node made in it at once.
class SchemaArena {
 public:
  SchemaArena() = default;
  ~SchemaArena();
  SchemaArena(const SchemaArena&) = delete;
  SchemaArena& operator=(const SchemaArena&) = delete;

  SchemaNodeObj* makeNode(SchemaNodeKind kind);
  // What the arena holds now; rollBack destroys whatever was made after, of
  // which nothing may be used any more.
  using Mark = size_t;
  Mark mark() const { return nodes_.count(); }
  void rollBack(Mark mark);

  static SchemaArena& current();

 private:
  template <typename T>
  struct Pool {
    static constexpr size_t chunkSize = 1024;
    std::vector<T*> chunks;
    size_t usedInLast = chunkSize;
    size_t count() const { return chunks.empty() ? 0 : (chunks.size() - 1) * chunkSize + usedInLast; }
    void* slot();
    // Destroys the objects from the `to`th on, the last first.
    void popTo(size_t to);
  };
  Pool<SchemaNodeObj> nodes_;
};

// Makes `arena` the current one for its lifetime.
class SchemaArenaScope {
 public:
  explicit SchemaArenaScope(SchemaArena& arena);
  ~SchemaArenaScope();
  SchemaArenaScope(const SchemaArenaScope&) = delete;
  SchemaArenaScope& operator=(const SchemaArenaScope&) = delete;

 private:
  SchemaArena* outer_;
};

// A node made in the current arena.
SchemaNode newSchemaNode(SchemaNodeKind kind);
// The readers' `any` and atom leaves: one node of each, shared by every
// schema and never changed, as a third of a schema's nodes are such leaves.
SchemaNode anyLeaf();
SchemaNode atomLeaf(AtomKind atom);
// Append to `node`'s nodes and return `node`; FieldDefect for kinds without
// nodes, leaving the node unchanged.
SchemaNode add(SchemaNode node, SchemaNode child);
SchemaNode add(SchemaNode node, const std::vector<SchemaNode>& children);

// An insertion-ordered table from name to value: the schema's definitions and
// the generator's type section both keep the order in which names arrived.
template <typename Value>
class OrderedTable {
 public:
  using Entry = std::pair<std::string, Value>;
  bool contains(std::string_view name) const { return entries_.empty() ? false : held(slotOf(name, hash(name))); }
  // KeyError "key not found: NAME" when absent.
  const Value& at(std::string_view name) const {
    size_t slot = entries_.empty() ? 0 : slotOf(name, hash(name));
    if (entries_.empty() || !held(slot)) throw errors::KeyError("key not found: " + std::string(name));
    return entries_[indexAt(slot)].second;
  }
  // Adds a new name at the end, or replaces the value of a name held, which
  // keeps its place.
  void put(const std::string& name, Value value) {
    uint64_t h = hash(name);
    size_t slot = claim(name, h);
    if (held(slot)) {
      entries_[indexAt(slot)].second = std::move(value);
      return;
    }
    entries_.emplace_back(name, std::move(value));
    fill(slot, h);
  }
  // Adds a name not held yet, at the end, with the value `make()` returns,
  // and true; false for a name held, which changes nothing and calls no
  // `make`. One look-up either way.
  template <typename Make>
  bool putNew(std::string_view name, Make make) {
    uint64_t h = hash(name);
    size_t slot = claim(name, h);
    if (held(slot)) return false;
    entries_.emplace_back(std::string(name), make());
    fill(slot, h);
    return true;
  }
  // The place of `name` among the entries in their order, or npos.
  static constexpr size_t npos = size_t(-1);
  size_t indexOf(std::string_view name) const {
    if (entries_.empty()) return npos;
    const size_t slot = slotOf(name, hash(name));
    return held(slot) ? indexAt(slot) : npos;
  }
  const Entry& entryAt(size_t index) const { return entries_[index]; }
  size_t size() const { return entries_.size(); }
  typename std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::deque<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  // An open-addressed index over the entries: each slot holds the upper half
  // of a name's hash and its entry's number plus one (0: free), so that a
  // look-up costs one probe of a flat array, not a walk through separate
  // nodes.
  // In blocks: growing never copies the entries, nor holds them twice.
  std::deque<Entry> entries_;
  std::vector<uint64_t> slots_;

  static uint64_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
  static uint64_t tag(uint64_t h) { return h & 0xFFFFFFFF00000000u; }
  // Where the probe for a hash (or a slot holding its tag) starts.
  static size_t home(uint64_t h, size_t mask) { return static_cast<size_t>(h >> 32) & mask; }
  bool held(size_t slot) const { return slots_[slot] != 0; }
  size_t indexAt(size_t slot) const { return static_cast<size_t>(slots_[slot] & 0xFFFFFFFFu) - 1; }

  // The slot holding `name`, or the free slot where it would go.
  size_t slotOf(std::string_view name, uint64_t h) const {
    size_t mask = slots_.size() - 1;
    for (size_t slot = home(h, mask);; slot = (slot + 1) & mask) {
      uint64_t v = slots_[slot];
      if (v == 0) return slot;
      if (tag(v) == tag(h) && entries_[(v & 0xFFFFFFFFu) - 1].first == name) return slot;
    }
  }
  // slotOf, with room made first for one more name (at most three quarters
  // full: each slot holds a part of the hash, so a probe past a slot of
  // another name rarely reads its entry).
  size_t claim(std::string_view name, uint64_t h) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
      // A slot's place comes from the part of the hash it holds, so the
      // index grows without reading a name or hashing it again.
      std::vector<uint64_t> bigger(std::max<size_t>(16, slots_.size() * 2), 0);
      const size_t mask = bigger.size() - 1;
      for (uint64_t v : slots_) {
        if (v == 0) continue;
        size_t slot = home(v, mask);
        while (bigger[slot] != 0) slot = (slot + 1) & mask;
        bigger[slot] = v;
      }
      slots_.swap(bigger);
    }
    return slotOf(name, h);
  }
  // Records the entry just added at the back in `slot`.
  void fill(size_t slot, uint64_t h) { slots_[slot] = tag(h) | entries_.size(); }
};

// Definition name to pattern.
using Definitions = OrderedTable<SchemaNode>;

struct SchemaObj {
  // The nodes of the schema's definitions, made while it is read.
  std::shared_ptr<SchemaArena> arena = std::make_shared<SchemaArena>();
  int64_t version = 0;
  std::string embeddedType;  // empty when none or "#f"
  Definitions definitions;
};
using Schema = std::shared_ptr<SchemaObj>;

// The node and its descendants in schema syntax.
std::string toString(const SchemaNode& node);

// Reads one schema file's text; `path` names it in messages and is the base
// of relative includes (it must be absolute for those).
Schema parsePreservesSchema(std::string_view text, std::string_view path);

}  // namespace preserves::schemas
