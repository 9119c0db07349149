// The schema model: kind-guarded node payloads, the builders, and the
// insertion-ordered definitions table.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "errors/errors.h"
#include "preserves/schemas/schemas.h"

namespace preserves::schemas {

// Stores schema nodes and gives access to their fields by kind. A SchemaArena keeps nodes in one
// pool per payload type and keeps labels and child lists in runs, all at addresses that do not
// move. The makers use the thread's current arena, which SchemaArenaScope sets, or a lasting one
// when none is set. Accessors test the kind before they cast the common header to its payload, so
// the kind must always match the pool that made the node. A node handle does not keep its node
// alive: the node goes with its arena, or earlier with a rollBack.
const char* kindName(SchemaNodeKind kind) {
  switch (kind) {
    case snkOr: return "snkOr";
    case snkAnd: return "snkAnd";
    case snkAlt: return "snkAlt";
    case snkAny: return "snkAny";
    case snkAtom: return "snkAtom";
    case snkEmbedded: return "snkEmbedded";
    case snkLiteral: return "snkLiteral";
    case snkSequenceOf: return "snkSequenceOf";
    case snkSetOf: return "snkSetOf";
    case snkDictOf: return "snkDictOf";
    case snkRecord: return "snkRecord";
    case snkTuple: return "snkTuple";
    case snkVariableTuple: return "snkVariableTuple";
    case snkDictionary: return "snkDictionary";
    case snkNamed: return "snkNamed";
    case snkRef: return "snkRef";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "?";
}

const char* atomName(AtomKind atom) {
  switch (atom) {
    case akBool: return "bool";
    case akFloat: return "float";
    case akDouble: return "double";
    case akInt: return "int";
    case akString: return "string";
    case akBytes: return "bytes";
    case akSymbol: return "symbol";
  }
  return "?";
}

namespace {

// Being noreturn, it lets each accessor cast straight after its guard without an else.
[[noreturn]] void fieldDefect(const char* field) {
  throw errors::FieldDefect(std::string("'") + field +
                            "' is not accessible using discriminant 'kind' of type 'SchemaNode'");
}

}  // namespace

// Must agree with makeNode, whose default case gives these nine kinds a ListNode. A kind that
// returned true here but had another payload would be cast wrongly in nodes() and setNodes().
bool hasNodes(SchemaNodeKind kind) {
  switch (kind) {
    case snkOr:
    case snkAnd:
    case snkSequenceOf:
    case snkSetOf:
    case snkDictOf:
    case snkRecord:
    case snkTuple:
    case snkVariableTuple:
    case snkDictionary:
      return true;
    case snkAlt:
    case snkAny:
    case snkAtom:
    case snkEmbedded:
    case snkLiteral:
    case snkNamed:
    case snkRef:
      return false;
  }
  return false;
}

namespace {

// The payload of each kind, after the header. Only literals and references
// own memory of their own; the labels and lists are the arena's.
struct LeafNode : SchemaNodeObj {  // snkAny, snkAtom
  explicit LeafNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
};
struct LabelledNode : SchemaNodeObj {  // snkAlt, snkNamed
  explicit LabelledNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
  // Not null-terminated: the length is the header's size_, which counts the children in list
  // nodes.
  const char* text = "";
  SchemaNode child;  // altBranch, pattern
};
struct InnerNode : SchemaNodeObj {  // snkEmbedded
  explicit InnerNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
  SchemaNode child;
};
struct LiteralNode : SchemaNodeObj {
  explicit LiteralNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
  Preserve value;
};
struct RefNode : SchemaNodeObj {
  explicit RefNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
  std::vector<std::string> path;
};
// Adds no field, so the first child sits at `this + 1`. It lives in a run of words, where no
// destructor is called, so it must not own memory.
struct ListHead : SchemaNodeObj {  // the kinds with nodes, its nodes after it
  explicit ListHead(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
};
struct ListNode : SchemaNodeObj {  // the kinds with nodes, its nodes apart
  explicit ListNode(SchemaNodeKind kind) : SchemaNodeObj(kind) {}
  // Null when the list is empty, with size_ 0.
  const SchemaNode* items = nullptr;
};

// The exact size of ListHead is a layout rule and not just thrift: makeWithNodes puts the children
// one 64-bit word after the start. The other limits guard memory use, such as 8 bytes each for
// header, text pointer and child in a LabelledNode.
static_assert(sizeof(LabelledNode) <= 24 && sizeof(ListNode) <= 16 && sizeof(LeafNode) <= 8 &&
                  sizeof(ListHead) == sizeof(uint64_t) && alignof(SchemaNode) <= alignof(uint64_t),
              "a schema node grew");

}  // namespace

const SchemaNode& NodeList::at(size_t i) const {
  if (i >= size_) {
    // The fixed text is 67 characters and each number has at most 20 digits, so 107 characters and
    // the terminator fit.
    char message[128];
    std::snprintf(message, sizeof message,
                  "vector::_M_range_check: __n (which is %zu) >= this->size() (which is %zu)", i, size_);
    throw std::out_of_range(message);
  }
  return items_[i];
}

// The view points into the arena's text and ends with it.
std::string_view SchemaNodeObj::altLabel() const {
  if (kind_ != snkAlt) fieldDefect("altLabel");
  return {static_cast<const LabelledNode*>(this)->text, size_};
}

// Shares its field with pattern(); only the kind test keeps the two apart.
SchemaNode& SchemaNodeObj::altBranch() {
  if (kind_ != snkAlt) fieldDefect("altBranch");
  return static_cast<LabelledNode*>(this)->child;
}

// The atom kind lies in the header itself. Writing through this reference to a node from atomLeaf
// would change it for all its users.
AtomKind& SchemaNodeObj::atom() {
  if (kind_ != snkAtom) fieldDefect("atom");
  return atom_;
}

SchemaNode& SchemaNodeObj::embed() {
  if (kind_ != snkEmbedded) fieldDefect("embed");
  return static_cast<InnerNode*>(this)->child;
}

Preserve& SchemaNodeObj::value() {
  if (kind_ != snkLiteral) fieldDefect("value");
  return static_cast<LiteralNode*>(this)->value;
}

std::string_view SchemaNodeObj::name() const {
  if (kind_ != snkNamed) fieldDefect("name");
  return {static_cast<const LabelledNode*>(this)->text, size_};
}

SchemaNode& SchemaNodeObj::pattern() {
  if (kind_ != snkNamed) fieldDefect("pattern");
  return static_cast<LabelledNode*>(this)->child;
}

std::vector<std::string>& SchemaNodeObj::refPath() {
  if (kind_ != snkRef) fieldDefect("refPath");
  return static_cast<RefNode*>(this)->path;
}

// The list is a view. A later setNodes gives the node a new run, and a view taken before still
// shows the old one.
NodeList SchemaNodeObj::nodes() const {
  if (!hasNodes(kind_)) fieldDefect("nodes");
  if (nodesFollow_) {
    return NodeList(reinterpret_cast<const SchemaNode*>(static_cast<const ListHead*>(this) + 1), size_);
  }
  return NodeList(static_cast<const ListNode*>(this)->items, size_);
}

namespace {

// One per thread, so threads can build into different arenas side by side. Null selects the
// lasting arena.
thread_local SchemaArena* currentArena = nullptr;

// Objects of one type in chunks that never move: the first small, for the
// many schemas of a few definitions, then growing to a fixed size.
template <typename T>
class Pool {
 public:
  ~Pool() { popTo(0); }
  size_t count() const { return count_; }
  template <typename... Args>
  T* make(Args&&... args) {
    if (chunks_.empty() || usedInLast_ == capacity(chunks_.size() - 1)) {
      T* chunk = static_cast<T*>(::operator new(sizeof(T) * capacity(chunks_.size())));
      try {
        chunks_.push_back(chunk);
      } catch (...) {
        ::operator delete(chunk);
        throw;
      }
      usedInLast_ = 0;
    }
    // The counters rise only after the constructor returns, so if it throws, the slot stays free
    // and is never destroyed.
    T* made = new (chunks_.back() + usedInLast_) T(std::forward<Args>(args)...);
    ++usedInLast_;
    ++count_;
    return made;
  }
  // Destroys the objects from the `to`th on, the last first.
  void popTo(size_t to) {
    // The second condition also frees a last chunk that has become empty. With chunks of 16 and 32
    // holding 20 objects, popTo(16) destroys four, frees the second chunk and leaves the first one
    // full.
    while (count_ > to || (!chunks_.empty() && usedInLast_ == 0)) {
      if (usedInLast_ == 0) {
        ::operator delete(chunks_.back());
        chunks_.pop_back();
        // The chunk before is always full, since make opens a new one only then.
        usedInLast_ = chunks_.empty() ? 0 : capacity(chunks_.size() - 1);
        continue;
      }
      (chunks_.back() + --usedInLast_)->~T();
      --count_;
    }
  }

 private:
  static constexpr size_t kLargest = std::max<size_t>(16, (size_t(32) << 10) / sizeof(T));
  static size_t capacity(size_t chunk) {
    // Leaves of 8 bytes get chunks of 16, 32 and so on up to 4096. The test for 16 keeps the shift
    // small however many chunks there are.
    return chunk >= 16 ? kLargest : std::min(kLargest, size_t(16) << chunk);
  }
  std::vector<T*> chunks_;
  size_t usedInLast_ = 0;
  size_t count_ = 0;
};

// Runs of trivially destructible items, each run contiguous, in chunks that
// never move; a run longer than a chunk gets one of its own.
template <typename T>
class Runs {
 public:
  ~Runs() { popTo(0, 0); }
  size_t chunks() const { return chunks_.size(); }
  size_t usedInLast() const { return usedInLast_; }
  // Returns raw space that the caller must fill.
  T* take(size_t n) {
    // A run is never split, so the rest of the last chunk is left unused. With 250 of 256 taken, a
    // run of 10 opens a second chunk of 512.
    if (chunks_.empty() || usedInLast_ + n > chunks_.back().capacity) {
      const size_t capacity = std::max(n, std::min(kLargest, size_t(256) << std::min<size_t>(chunks_.size(), 16)));
      Chunk c{static_cast<T*>(::operator new(sizeof(T) * capacity)), capacity};
      try {
        chunks_.push_back(c);
      } catch (...) {
        ::operator delete(c.items);
        throw;
      }
      usedInLast_ = 0;
    }
    T* run = chunks_.back().items + usedInLast_;
    usedInLast_ += n;
    return run;
  }
  // Back to `chunks` chunks, the last of them `used` full.
  void popTo(size_t chunks, size_t used) {
    while (chunks_.size() > chunks) {
      ::operator delete(chunks_.back().items);
      chunks_.pop_back();
    }
    usedInLast_ = used;
  }

 private:
  static constexpr size_t kLargest = std::max<size_t>(256, (size_t(64) << 10) / sizeof(T));
  struct Chunk {
    T* items;
    size_t capacity;
  };
  std::vector<Chunk> chunks_;
  size_t usedInLast_ = 0;
};

}  // namespace

struct SchemaArena::Pools {
  Pool<LeafNode> leaves;
  Pool<LabelledNode> labelled;
  Pool<InnerNode> inner;
  Pool<LiteralNode> literals;
  Pool<RefNode> refs;
  Pool<ListNode> lists;
  // The kept pools are left out of mark and rollBack, so what is in them stays until the arena's
  // pools go.
  Pool<LiteralNode> keptLiterals;
  Pool<LabelledNode> keptLabelled;
  Runs<SchemaNode> items;
  Runs<uint64_t> words;
  Runs<char> text;
  Runs<char> keptText;
  // Other arenas' nodes, taken whole: they go with these.
  std::vector<std::unique_ptr<Pools>> adopted;
};

SchemaArena::SchemaArena() : pools_(new Pools()) {}

SchemaArena::~SchemaArena() { delete pools_; }

// Nodes keep their addresses, because the pools change hands whole. Marks taken on `other` before
// this no longer fit its new, empty pools.
void SchemaArena::adopt(SchemaArena& other) {
  // Everything that can throw comes before the pools change owner: with the room reserved and the
  // fresh pools made, the last two steps cannot fail and leave them with two owners.
  pools_->adopted.reserve(pools_->adopted.size() + 1);
  auto fresh = std::make_unique<Pools>();
  pools_->adopted.emplace_back(other.pools_);
  other.pools_ = fresh.release();
}

SchemaNodeObj* SchemaArena::makeNode(SchemaNodeKind kind) {
  switch (kind) {
    case snkAny:
    case snkAtom:
      return pools_->leaves.make(kind);
    case snkAlt:
    case snkNamed:
      return pools_->labelled.make(kind);
    case snkEmbedded:
      return pools_->inner.make(kind);
    case snkLiteral:
      return pools_->literals.make(kind);
    case snkRef:
      return pools_->refs.make(kind);
    default:
      return pools_->lists.make(kind);
  }
}

SchemaNodeObj* SchemaArena::makeKeptLiteral() { return pools_->keptLiterals.make(snkLiteral); }

// Keeps the node and a copy of the label, but not the child. A child from an ordinary pool must
// itself outlast any rollBack.
SchemaNodeObj* SchemaArena::makeKeptLabelled(SchemaNodeKind kind, std::string_view label, SchemaNode child) {
  if (kind != snkAlt && kind != snkNamed) fieldDefect("altLabel");
  if (label.size() > UINT32_MAX) throw std::length_error("schema label too long");
  LabelledNode* n = pools_->keptLabelled.make(kind);
  if (!label.empty()) {
    char* copy = pools_->keptText.take(label.size());
    std::memcpy(copy, label.data(), label.size());
    n->text = copy;
  }
  n->size_ = uint32_t(label.size());
  n->child = std::move(child);
  return n;
}

// The order of the counts is the order in which rollBack reads them: leaves, labelled, inner,
// literals, refs, lists.
SchemaArena::Mark SchemaArena::mark() const {
  const Pools& p = *pools_;
  return Mark{{p.leaves.count(), p.labelled.count(), p.inner.count(), p.literals.count(), p.refs.count(),
               p.lists.count()},
              p.items.chunks(), p.items.usedInLast(), p.text.chunks(), p.text.usedInLast(),
              p.words.chunks(), p.words.usedInLast()};
}

// Marks must be used newest first, since an older one drops the chunks a newer one describes. An
// older node given children or a label after the mark would be left pointing at dropped memory.
void SchemaArena::rollBack(const Mark& mark) {
  Pools& p = *pools_;
  p.leaves.popTo(mark.counts[0]);
  p.labelled.popTo(mark.counts[1]);
  p.inner.popTo(mark.counts[2]);
  p.literals.popTo(mark.counts[3]);
  p.refs.popTo(mark.counts[4]);
  p.lists.popTo(mark.counts[5]);
  p.items.popTo(mark.listChunks, mark.listUsed);
  p.words.popTo(mark.wordChunks, mark.wordsUsed);
  p.text.popTo(mark.textChunks, mark.textUsed);
}

SchemaNodeObj* SchemaArena::makeWithNodes(SchemaNodeKind kind, const SchemaNode* children, size_t count) {
  if (!hasNodes(kind)) fieldDefect("nodes");
  if (count > UINT32_MAX) throw std::length_error("too many nodes in one schema node");
  // One run holds header and children: three children take four words, the header in the first.
  uint64_t* words = pools_->words.take(1 + count);
  ListHead* head = new (words) ListHead(kind);
  head->nodesFollow_ = true;
  head->size_ = uint32_t(count);
  for (size_t i = 0; i < count; ++i) new (words + 1 + i) SchemaNode(children[i]);
  return head;
}

// Replaces the list and does not append. The old run is left untouched in the arena, so `children`
// may point into it.
void SchemaArena::setNodes(SchemaNodeObj& node, const SchemaNode* children, size_t count) {
  if (!hasNodes(node.kind())) fieldDefect("nodes");
  // Such a node is a ListHead, which has no items pointer to redirect.
  if (node.nodesFollow_) throw std::logic_error("a node made with its nodes takes no more");
  if (count > UINT32_MAX) throw std::length_error("too many nodes in one schema node");
  SchemaNode* run = nullptr;
  if (count != 0) {
    run = pools_->items.take(count);
    for (size_t i = 0; i < count; ++i) new (run + i) SchemaNode(children[i]);
  }
  static_cast<ListNode&>(node).items = run;
  node.size_ = uint32_t(count);
}

// Copies the text, so the caller's may go afterwards. An earlier label's bytes stay in the arena.
void SchemaArena::setLabel(SchemaNodeObj& node, std::string_view text) {
  if (node.kind() != snkAlt && node.kind() != snkNamed) fieldDefect("altLabel");
  if (text.size() > UINT32_MAX) throw std::length_error("schema label too long");
  const char* at = "";
  if (!text.empty()) {
    char* copy = pools_->text.take(text.size());
    std::memcpy(copy, text.data(), text.size());
    at = copy;
  }
  static_cast<LabelledNode&>(node).text = at;
  node.size_ = uint32_t(text.size());
}

namespace {

SchemaArena& lastingArena() {
  // Never destroyed: nodes made outside any schema may be used to the end.
  static SchemaArena* const lasting = new SchemaArena();
  return *lasting;
}

}  // namespace

SchemaArena& SchemaArena::current() { return currentArena ? *currentArena : lastingArena(); }

// Scopes nest, each putting back the one before, so they must end in reverse order on the thread
// that began them.
SchemaArenaScope::SchemaArenaScope(SchemaArena& arena) : outer_(currentArena) { currentArena = &arena; }
SchemaArenaScope::~SchemaArenaScope() { currentArena = outer_; }

SchemaNode newSchemaNode(SchemaNodeKind kind) { return SchemaNode(SchemaArena::current().makeNode(kind)); }

SchemaNode newLabelled(SchemaNodeKind kind, std::string_view label, SchemaNode child) {
  SchemaArena& arena = SchemaArena::current();
  SchemaNode n(arena.makeNode(kind));
  // Also guards the cast below: a kind other than snkAlt or snkNamed raises here.
  arena.setLabel(*n, label);
  static_cast<LabelledNode&>(*n).child = std::move(child);
  return n;
}

SchemaNode newWithNodes(SchemaNodeKind kind, const SchemaNode* children, size_t count) {
  return SchemaNode(SchemaArena::current().makeWithNodes(kind, children, count));
}

// The copy goes to the current arena, which must last as long as the node, even if another arena
// made it.
void setLabel(SchemaNode node, std::string_view label) { SchemaArena::current().setLabel(*node, label); }

namespace {

// Made in the arena that lasts as long as the process.
struct Leaves {
  SchemaNode any;
  // Indexed by atom kind, so akSymbol must remain the largest.
  SchemaNode atoms[akSymbol + 1];
  Leaves() {
    // The first use may come while a schema is being read. Without this scope the shared leaves
    // would land in that schema's arena and die with it.
    SchemaArenaScope lasting(lastingArena());
    any = newSchemaNode(snkAny);
    for (int k = 0; k <= akSymbol; ++k) {
      atoms[k] = newSchemaNode(snkAtom);
      atoms[k]->atom() = AtomKind(k);
    }
  }
};

const Leaves& leaves() {
  static const Leaves made;
  return made;
}

}  // namespace

SchemaNode anyLeaf() { return leaves().any; }
SchemaNode atomLeaf(AtomKind atom) { return leaves().atoms[atom]; }

SchemaNode add(SchemaNode node, SchemaNode child) { return add(node, std::vector<SchemaNode>{std::move(child)}); }

// Adding one child to a node with two copies all three into a new run, so it is cheaper to pass
// many children in one call. Kinds without nodes raise in nodes(), and nodes from newWithNodes
// raise in setNodes.
SchemaNode add(SchemaNode node, const std::vector<SchemaNode>& children) {
  const NodeList held = node->nodes();
  std::vector<SchemaNode> all(held.begin(), held.end());
  all.insert(all.end(), children.begin(), children.end());
  SchemaArena::current().setNodes(*node, all.data(), all.size());
  return node;
}

}  // namespace preserves::schemas
