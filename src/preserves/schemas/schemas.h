// The schema model, its printer in schema syntax, and the schema reader.
#pragma once

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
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

// A node's children, read in place: the list lives in the node's arena.
class NodeList {
 public:
  using value_type = SchemaNode;
  using const_iterator = const SchemaNode*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  NodeList() = default;
  NodeList(const SchemaNode* items, size_t size) : items_(items), size_(size) {}
  const_iterator begin() const { return items_; }
  const_iterator end() const { return items_ + size_; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const SchemaNode& operator[](size_t i) const { return items_[i]; }
  // std::out_of_range as a vector's `at` raises it.
  const SchemaNode& at(size_t i) const;
  const SchemaNode& front() const { return items_[0]; }
  const SchemaNode& back() const { return items_[size_ - 1]; }

 private:
  const SchemaNode* items_ = nullptr;
  size_t size_ = 0;
};

// One node of a pattern tree. Payload fields are guarded by kind: a field
// the kind does not have raises FieldDefect. Each kind's payload follows
// this header in a node made for that kind alone (see model.cpp): a schema
// holds millions of nodes, most of them small.
class SchemaNodeObj {
 public:
  SchemaNodeKind kind() const { return kind_; }

  // snkAlt
  std::string_view altLabel() const;
  SchemaNode& altBranch();
  // snkAtom
  AtomKind& atom();
  // snkEmbedded
  SchemaNode& embed();
  // snkLiteral
  Preserve& value();
  // snkNamed
  std::string_view name() const;
  SchemaNode& pattern();
  // snkRef: the dotted name's components, as written.
  std::vector<std::string>& refPath();
  // every kind with nodes
  NodeList nodes() const;

  const SchemaNode& altBranch() const { return const_cast<SchemaNodeObj*>(this)->altBranch(); }
  AtomKind atom() const { return const_cast<SchemaNodeObj*>(this)->atom(); }
  const SchemaNode& embed() const { return const_cast<SchemaNodeObj*>(this)->embed(); }
  const Preserve& value() const { return const_cast<SchemaNodeObj*>(this)->value(); }
  const SchemaNode& pattern() const { return const_cast<SchemaNodeObj*>(this)->pattern(); }
  const std::vector<std::string>& refPath() const {
    return const_cast<SchemaNodeObj*>(this)->refPath();
  }

  SchemaNodeObj(const SchemaNodeObj&) = delete;
  SchemaNodeObj& operator=(const SchemaNodeObj&) = delete;

 protected:
  explicit SchemaNodeObj(SchemaNodeKind kind) : kind_(kind) {}
  ~SchemaNodeObj() = default;

 private:
  friend class SchemaArena;
  SchemaNodeKind kind_;
  AtomKind atom_ = akBool;  // atom
  // A node made with all its nodes holds them right after this header.
  bool nodesFollow_ = false;
  // The label's length (snkAlt, snkNamed) or the number of nodes.
  uint32_t size_ = 0;
};

// Where schema nodes are made while it is the innermost one current in this
// thread (outside any, in one that lasts as long as the process). Its end
// destroys every node made in it at once.
class SchemaArena {
 public:
  SchemaArena();
  ~SchemaArena();
  SchemaArena(const SchemaArena&) = delete;
  SchemaArena& operator=(const SchemaArena&) = delete;

  SchemaNodeObj* makeNode(SchemaNodeKind kind);
  // What the arena holds now; rollBack destroys whatever was made after, of
  // which nothing may be used any more.
  struct Mark {
    size_t counts[6];
    size_t listChunks, listUsed, textChunks, textUsed, wordChunks, wordsUsed;
  };
  Mark mark() const;
  void rollBack(const Mark& mark);

  // A literal node, and an snkAlt or snkNamed node with its label and
  // child, that rollBack leaves alone: for a reader that shares one node
  // among equal ones whichever try made it first.
  SchemaNodeObj* makeKeptLiteral();
  // A node of a kind with nodes, made with CHILDREN (copied) right after
  // its header: it takes no more.
  SchemaNodeObj* makeWithNodes(SchemaNodeKind kind, const SchemaNode* children, size_t count);
  SchemaNodeObj* makeKeptLabelled(SchemaNodeKind kind, std::string_view label, SchemaNode child);

  // Gives `node` (of a kind with nodes) the list of CHILDREN, copied here,
  // in place of what it had.
  void setNodes(SchemaNodeObj& node, const SchemaNode* children, size_t count);
  // Gives `node` (snkAlt or snkNamed) the label TEXT, copied here.
  void setLabel(SchemaNodeObj& node, std::string_view text);

  // Takes every node made in OTHER, which lives on as long as this arena
  // does, whatever becomes of OTHER (left empty).
  void adopt(SchemaArena& other);

  static SchemaArena& current();

  struct Pools;

 private:
  Pools* pools_;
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

// A node made in the current arena, with no label, children or nodes.
SchemaNode newSchemaNode(SchemaNodeKind kind);
// An alternative (snkAlt) or binding (snkNamed) with its label and child.
SchemaNode newLabelled(SchemaNodeKind kind, std::string_view label, SchemaNode child);
// A node of a kind with nodes, holding CHILDREN.
SchemaNode newWithNodes(SchemaNodeKind kind, const SchemaNode* children, size_t count);
inline SchemaNode newWithNodes(SchemaNodeKind kind, const std::vector<SchemaNode>& children) {
  return newWithNodes(kind, children.data(), children.size());
}
// Gives an snkAlt or snkNamed node its label (FieldDefect for other kinds).
void setLabel(SchemaNode node, std::string_view label);
// The readers' `any` and atom leaves: one node of each, shared by every
// schema and never changed, as a third of a schema's nodes are such leaves.
SchemaNode anyLeaf();
SchemaNode atomLeaf(AtomKind atom);
// Append to `node`'s nodes and return `node`; FieldDefect for kinds without
// nodes, leaving the node unchanged; std::logic_error for a node made by
// newWithNodes. The list is copied whole each time: the
// readers make each node with all its nodes at once.
SchemaNode add(SchemaNode node, SchemaNode child);
SchemaNode add(SchemaNode node, const std::vector<SchemaNode>& children);

// Grows an open-addressed index whose slots each hold the upper half of a
// hash and a number (0: free) to SIZE slots, a power of two. A slot's place
// comes from the part of the hash it holds, so the index grows without
// reading a key or hashing it again.
inline void regrowSlots(std::vector<uint64_t>& slots, size_t size) {
  std::vector<uint64_t> bigger(size, 0);
  const size_t mask = size - 1;
  for (uint64_t v : slots) {
    if (v == 0) continue;
    size_t slot = static_cast<size_t>(v >> 32) & mask;
    while (bigger[slot] != 0) slot = (slot + 1) & mask;
    bigger[slot] = v;
  }
  slots.swap(bigger);
}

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
    return putNewHashed(name, hash(name), make);
  }
  // putNew for a name whose hashOf is H, made already.
  template <typename Make>
  bool putNewHashed(std::string_view name, uint64_t h, Make make) {
    size_t slot = claim(name, h);
    if (held(slot)) return false;
    entries_.emplace_back(std::string(name), make());
    fill(slot, h);
    return true;
  }
  static uint64_t hashOf(std::string_view name) { return hash(name); }
  // Adds N entries at the end with empty names and default values, which
  // the index does not hold, to be filled by fillAt.
  void appendUnfilled(size_t n) { entries_.resize(entries_.size() + n); }
  // Fills entry I, added by appendUnfilled, with NAME, whose hashOf is H,
  // and VALUE, and indexes it; true, or false where NAME is held by another
  // entry indexed, this one left out of the index. The index must have room
  // for every entry beforehand (see reserve); then threads may fill other
  // entries side by side, while nothing else reads or changes the table.
  // Only copying the name may raise, and the entry is then left out of the
  // index.
  bool fillAt(size_t i, std::string_view name, uint64_t h, Value value) {
    Entry& entry = entries_[i];
    entry.first.assign(name);
    entry.second = std::move(value);
    const size_t mask = slots_.size() - 1;
    const uint64_t mine = tag(h) | (i + 1);
    for (size_t slot = home(h, mask);; slot = (slot + 1) & mask) {
      std::atomic_ref<uint64_t> held(slots_[slot]);
      uint64_t v = held.load(std::memory_order_acquire);
      // Published with release: its entry is filled before its slot.
      while (v == 0) {
        if (held.compare_exchange_weak(v, mine, std::memory_order_release, std::memory_order_acquire)) return true;
      }
      if (tag(v) == tag(h) && entries_[entryIn(v)].first == name) return false;
    }
  }
  // Asks for the slot where a look-up of a name whose hashOf is H begins,
  // ahead of that look-up.
  void prefetch(uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(h, slots_.size() - 1)]);
  }
  // Room in the index for N names in all, made at once.
  void reserve(size_t n) {
    size_t size = std::max<size_t>(16, slots_.size());
    while (n * 4 > size * 3) size *= 2;
    if (size > slots_.size()) regrowSlots(slots_, size);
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
  // The entry a held slot's value V stands for.
  static size_t entryIn(uint64_t v) { return static_cast<size_t>(v & 0xFFFFFFFFu) - 1; }
  size_t indexAt(size_t slot) const { return entryIn(slots_[slot]); }

  // The slot holding `name`, or the free slot where it would go.
  size_t slotOf(std::string_view name, uint64_t h) const {
    size_t mask = slots_.size() - 1;
    for (size_t slot = home(h, mask);; slot = (slot + 1) & mask) {
      uint64_t v = slots_[slot];
      if (v == 0) return slot;
      if (tag(v) == tag(h) && entries_[entryIn(v)].first == name) return slot;
    }
  }
  // slotOf, with room made first for one more name (at most three quarters
  // full: each slot holds a part of the hash, so a probe past a slot of
  // another name rarely reads its entry).
  size_t claim(std::string_view name, uint64_t h) {
    if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
      regrowSlots(slots_, std::max<size_t>(16, slots_.size() * 2));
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

// The node and its descendants in schema syntax: concat appends them to
// `out`, toString returns a new string.
void concat(std::string& out, const SchemaNode& node);
std::string toString(const SchemaNode& node);

// Reads one schema file's text; `path` names it in messages and is the base
// of relative includes (it must be absolute for those).
Schema parsePreservesSchema(std::string_view text, std::string_view path);

}  // namespace preserves::schemas
