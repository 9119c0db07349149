// Syntax-tree nodes: kinds, payload access guarded by kind, constructors.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "errors/errors.h"
#include "tarnwick/nim/nimast.h"
#include "tarnwick/nim/text_hash.h"

namespace tarnwick {

namespace {

// Creates syntax-tree nodes, guards their payloads by kind, and manages the memory they live in. A
// node's sons, texts and comments sit either in its arena or in heap memory the node owns, and
// ownership flags tell the two apart. Code that moves a list or comment to the heap raises a
// counter through noteHeapPart; releaseNodes compares that counter with its last reading to decide
// whether node destructors must run. Arenas stack through previous_, and reset empties one for
// reuse while keeping its chunks and normal-sized son blocks. Typed setters and the newXNode
// helpers throw FieldDefect when the kind does not match the payload.
constexpr const char* kindNames[] = {
    "nkEmpty",        "nkIdent",        "nkIntLit",       "nkInt64Lit",      "nkFloat32Lit",
    "nkFloat64Lit",   "nkStrLit",       "nkTripleStrLit", "nkCall",          "nkInfix",
    "nkPrefix",       "nkPostfix",      "nkExprColonExpr", "nkIdentDefs",    "nkObjConstr",
    "nkBracket",      "nkBracketExpr",  "nkPragmaExpr",   "nkDotExpr",       "nkAccQuoted",
    "nkAsgn",         "nkGenericParams", "nkFormalParams", "nkProcDef",      "nkOfBranch",
    "nkElifBranch",   "nkPragma",       "nkIfStmt",       "nkCaseStmt",      "nkTypeSection",
    "nkTypeDef",      "nkDiscardStmt",  "nkStmtList",     "nkImportStmt",    "nkCommentStmt",
    "nkObjectTy",     "nkTupleTy",      "nkRecList",      "nkRecCase",       "nkRefTy",
    "nkVarTy",        "nkDistinctTy",   "nkEnumTy",
};
// kindName indexes the table unchecked, so a kind added without a name must fail here. Only the
// count is compared: two names in the wrong order would still compile.
static_assert(std::size(kindNames) == nodeKindCount);

bool isIntKind(TNodeKind k) { return k == nkIntLit || k == nkInt64Lit; }
bool isFloatKind(TNodeKind k) { return k == nkFloat32Lit || k == nkFloat64Lit; }
bool isStrKind(TNodeKind k) { return k == nkStrLit || k == nkTripleStrLit; }

}  // namespace

const char* kindName(TNodeKind kind) { return kindNames[kind]; }

// Must not return: the accessors test the kind, call this on a mismatch and then read the payload
// with no branch of their own.
void TNode::fieldDefect(const char* field) {
  throw errors::FieldDefect(std::string("'") + field +
                            "' is not accessible using discriminant 'kind' of type 'TNode'");
}

const std::string TNode::noComment;

TNode::~TNode() {
  // Sons are plain references, so nothing below is reached from here.
  if (hasSons(kind_)) {
    // The list shares the node's payload storage with the other kinds, so it is destroyed by hand,
    // and only for kinds that hold sons.
    sons_.~SonList();
  } else if (isStrKind(kind_) && (flags_ & nfOwnString)) {
    // Without nfOwnString the text belongs to an arena, and deleting it here would free memory
    // inside a pool chunk.
    delete strVal_;
  }
  if (flags_ & nfOwnComment) delete comment_;
}

SonList::~SonList() {
  if (ownsData_) ::operator delete(data_);
}

SonList& SonList::operator=(std::vector<PNode> sons) {
  clear();
  for (const PNode& s : sons) push_back(s);
  return *this;
}

PNode& SonList::at(size_t i) {
  if (i >= size_) throw std::out_of_range("son index out of range");
  return data_[i];
}

const PNode& SonList::at(size_t i) const {
  if (i >= size_) throw std::out_of_range("son index out of range");
  return data_[i];
}

void SonList::push_back(PNode son) {
  if (size_ == capacity_) grow();
  new (data_ + size_) PNode(son);
  ++size_;
}

void SonList::grow() {
  // Capacity goes 0, 4, 8, 16 and so on. The largest list has 2^30 places, since doubling that
  // gives 2^31, which the next line refuses.
  const size_t wanted = capacity_ < 4 ? 4 : size_t(capacity_) * 2;
  if (wanted >= (size_t(1) << 31)) throw std::length_error("too many sons");
  auto* bigger = static_cast<PNode*>(::operator new(wanted * sizeof(PNode)));
  // Noted only when the list leaves arena memory; later growth replaces heap with heap. Without
  // the note releaseNodes could skip this node's destructor and leak the array.
  if (!ownsData_) noteHeapPart();
  std::uninitialized_copy(data_, data_ + size_, bigger);
  if (ownsData_) ::operator delete(data_);
  data_ = bigger;
  capacity_ = uint32_t(wanted);
  ownsData_ = 1;
}

// Makes room for exactly N sons in ARENA, keeping those already there. ARENA must outlive the
// list, which from then on does not free its array. A later grow() moves the sons to the heap
// again.
void SonList::reserveIn(size_t n, NodeArena& arena) {
  if (n <= capacity_) return;
  if (n >= (size_t(1) << 31)) throw std::length_error("too many sons");
  PNode* bigger = arena.makeSons(n);
  std::uninitialized_copy(data_, data_ + size_, bigger);
  if (ownsData_) ::operator delete(data_);
  data_ = bigger;
  capacity_ = uint32_t(n);
  ownsData_ = 0;
}

void SonList::throwNotAtEnd() { throw std::logic_error("sons are inserted at the end only"); }

// Replaces the whole list. If COUNT fits, the present array is reused whoever owns it; otherwise
// the old sons are dropped uncopied, unlike in reserveIn.
void SonList::assignFrom(const PNode* sons, size_t count, NodeArena& arena) {
  if (count >= (size_t(1) << 31)) throw std::length_error("too many sons");
  if (count > capacity_) {
    if (ownsData_) ::operator delete(data_);
    data_ = arena.makeSons(count);
    capacity_ = uint32_t(count);
    ownsData_ = 0;
  }
  std::uninitialized_copy(sons, sons + count, data_);
  size_ = uint32_t(count);
}

PNode* NodeArena::makeSonsSlow(size_t n) {
  constexpr size_t blockSize = 8192;
  // A large list gets a block of its own; the rest of the current block
  // stays for smaller ones. Room in the lists is made first, so that a
  // block cannot be lost; doubling, since an exact reserve would copy the
  // list at every block.
  if (n > blockSize / 4) {
    // Above 2048 sons the list is a block by itself: 2049 takes this path, while 2048 starts a
    // normal block and leaves 6144 places in it.
    if (largeSonBlocks_.size() == largeSonBlocks_.capacity()) {
      largeSonBlocks_.reserve(2 * largeSonBlocks_.size() + 16);
    }
    auto* block = static_cast<PNode*>(::operator new(n * sizeof(PNode)));
    largeSonBlocks_.push_back(block);
    return block;
  }
  if (sonBlocks_.size() == sonBlocks_.capacity()) sonBlocks_.reserve(2 * sonBlocks_.size() + 16);
  PNode* block;
  if (!spareSonBlocks_.empty()) {
    block = spareSonBlocks_.back();
    spareSonBlocks_.pop_back();
  } else {
    block = static_cast<PNode*>(::operator new(blockSize * sizeof(PNode)));
  }
  sonBlocks_.push_back(block);
  // The unused end of the previous block is given up here; it becomes usable again when reset
  // moves the block to the spare ones.
  sonsFree_ = block + n;
  sonsLeft_ = blockSize - n;
  return block;
}

template <typename T>
void NodeArena::Pool<T>::addChunk() {
  // After destroyAll has set current back to 0, chunks from the earlier round are walked again
  // before a new one is allocated.
  if (!chunks.empty() && current + 1 < chunks.size()) {
    ++current;
  } else {
    if (chunks.size() == chunks.capacity()) chunks.reserve(2 * chunks.size() + 16);
    chunks.push_back(static_cast<T*>(::operator new(sizeof(T) * chunkSize)));
    current = chunks.size() - 1;
  }
  next = chunks[current];
  end = next + chunkSize;
}

// Chunks before the current one are full, and the current one is used up to next. Each slot below
// next must therefore hold a constructed object, which is why internSlow steps next back when a
// constructor throws.
template <typename T>
void NodeArena::Pool<T>::destroyAll() {
  if (chunks.empty()) return;
  for (size_t c = 0; c <= current; ++c) {
    size_t used = c == current ? size_t(next - chunks[c]) : chunkSize;
    for (size_t i = 0; i < used; ++i) chunks[c][i].~T();
  }
  current = 0;
  next = chunks[0];
  end = next + chunkSize;
}

template <typename T>
NodeArena::Pool<T>::~Pool() {
  // Harmless after an earlier destroyAll: next is then at the start of chunk 0, so no object is
  // destroyed twice.
  destroyAll();
  for (T* chunk : chunks) ::operator delete(chunk);
}

// The pools' out-of-line parts, for the inline slot() of every user.
template struct NodeArena::Pool<TNode>;
template struct NodeArena::Pool<std::string>;

namespace {
// Read and raised by any thread: whatever made a node's heap memory happened
// before whatever releases the node, so the release sees the count raised.
std::atomic<uint64_t> heapParts{0};
}  // namespace

void noteHeapPart() { heapParts.fetch_add(1, std::memory_order_relaxed); }
uint64_t heapPartsNoted() { return heapParts.load(std::memory_order_relaxed); }

NodeArena::NodeArena() : previous_(current_) { current_ = this; }

void NodeArena::releaseNodes() {
  const uint64_t now = heapPartsNoted();
  // An unchanged count means no node anywhere has taken heap memory since the last release, so
  // skipping the destructors leaks nothing. The count is shared by all arenas: a note from another
  // one merely makes this release take the slower path.
  if (now == heapPartsBefore_) {
    nodes_.forgetAll();
  } else {
    nodes_.destroyAll();
  }
  heapPartsBefore_ = now;
}

NodeArena::~NodeArena() {
  retire();
  releaseNodes();
  // Nodes never free the arena's arrays of sons, so these may go first.
  for (PNode* block : sonBlocks_) ::operator delete(block);
  for (PNode* block : spareSonBlocks_) ::operator delete(block);
  for (PNode* block : largeSonBlocks_) ::operator delete(block);
}

void NodeArena::retire() {
  // Does nothing unless this arena is the current one, so the destructor may call it again after
  // an explicit retire.
  if (current_ == this) current_ = previous_;
}

TNode* NodeArena::makeShared(TNodeKind kind) {
  TNode* n = makeNode(kind);
  // From here on setComment throws for this node, since several trees may refer to it.
  n->markShared();
  return n;
}

void NodeArena::reset() {
  // Points at a node that is about to be released, so it must be forgotten for the next round.
  sharedEmpty_ = nullptr;
  releaseNodes();
  texts_.destroyAll();
  strings_.destroyAll();
  if (spareSonBlocks_.capacity() < spareSonBlocks_.size() + sonBlocks_.size()) {
    spareSonBlocks_.reserve(spareSonBlocks_.size() + sonBlocks_.size());
  }
  spareSonBlocks_.insert(spareSonBlocks_.end(), sonBlocks_.begin(), sonBlocks_.end());
  sonBlocks_.clear();
  for (PNode* block : largeSonBlocks_) ::operator delete(block);
  largeSonBlocks_.clear();
  sonsFree_ = nullptr;
  sonsLeft_ = 0;
  // The slots point at strings just destroyed in texts_, so they are emptied; the table keeps its
  // size.
  std::fill(textIndex_.begin(), textIndex_.end(), TextSlot{});
  textCount_ = 0;
  std::fill(std::begin(recent_), std::end(recent_), RecentText{});
}

NodeArena& NodeArena::lasting() {
  // Nodes made outside any arena live until the process ends; kept
  // reachable, they are no leak.
  static NodeArena* const lasting = [] {
    NodeArena* a = new NodeArena;
    // The constructor has just made the new arena the current one; this undoes it, so the lasting
    // arena is not taken for one a caller opened.
    current_ = nullptr;
    return a;
  }();
  return *lasting;
}

const std::string& NodeArena::internSlow(std::string_view text) {
  // With a 32-byte std::string the limit is 16, so texts of up to 15 bytes are copied each time
  // and equal ones are not shared.
  if (text.size() < sizeof(std::string) / 2) {
    // A short text is held in its string's own room: a copy costs less
    // than finding one made before.
    std::string* made = texts_.slot();
    try {
      return *new (made) std::string(text);
    } catch (...) {
      --texts_.next;
      throw;
    }
  }
  // Must come before the slot is computed, as growing moves entries. It keeps the table at most
  // half full, so the probe below always meets an empty slot: 1024 slots take 512 texts, and the
  // next call grows to 2048.
  if ((textCount_ + 1) * 2 > textIndex_.size()) growTextIndex();
  const uint64_t h = textHash(text);
  const size_t mask = textIndex_.size() - 1;
  size_t slot = size_t(h) & mask;
  for (;; slot = (slot + 1) & mask) {
    const TextSlot& s = textIndex_[slot];
    if (!s.text) break;
    if (s.hash == h && *s.text == text) return *s.text;
  }
  std::string* made = texts_.slot();
  try {
    new (made) std::string(text);
  } catch (...) {
    --texts_.next;
    throw;
  }
  textIndex_[slot] = TextSlot{h, made};
  ++textCount_;
  return *made;
}

void NodeArena::growTextIndex() {
  // Sizes stay powers of two, which the masks need. Entries are placed by their stored hash, and
  // no comparison is needed as they are already distinct.
  std::vector<TextSlot> bigger(textIndex_.empty() ? 1024 : textIndex_.size() * 2);
  const size_t mask = bigger.size() - 1;
  for (const TextSlot& s : textIndex_) {
    if (!s.text) continue;
    size_t slot = size_t(s.hash) & mask;
    while (bigger[slot].text) slot = (slot + 1) & mask;
    bigger[slot] = s;
  }
  textIndex_.swap(bigger);
}

int64_t TNode::intVal() const {
  if (!isIntKind(kind_)) fieldDefect("intVal");
  return intVal_;
}

double TNode::floatVal() const {
  if (!isFloatKind(kind_)) fieldDefect("floatVal");
  return floatVal_;
}

const std::string& TNode::strVal() const {
  if (!isStrKind(kind_)) fieldDefect("strVal");
  return *strVal_;
}

void TNode::setIntVal(int64_t v) {
  if (!isIntKind(kind_)) fieldDefect("intVal");
  intVal_ = v;
}

void TNode::setFloatVal(double v) {
  if (!isFloatKind(kind_)) fieldDefect("floatVal");
  floatVal_ = v;
}

void TNode::setStrVal(std::string v) {
  if (!isStrKind(kind_)) fieldDefect("strVal");
  *strVal_ = std::move(v);
}

void TNode::setComment(std::string text) {
  if (flags_ & nfShared) throw std::logic_error("a shared node is changed");
  if (text.empty()) {
    // Only a heap comment is deleted; one from the arena is just let go. Both flags are cleared so
    // that the destructor does not delete it again.
    if (flags_ & nfOwnComment) delete comment_;
    comment_ = nullptr;
    flags_ &= uint8_t(~(nfHasComment | nfOwnComment));
  } else {
    // An existing string is overwritten in place, so whoever owned it still does and nfOwnComment
    // stays right.
    if (comment_) {
      *comment_ = std::move(text);
    } else if (NodeArena& arena = NodeArena::current(); arena.madeLately(this)) {
      // Certainly this node's arena, which keeps the comment as long.
      comment_ = arena.makeString();
      *comment_ = std::move(text);
    } else {
      comment_ = new std::string(std::move(text));
      flags_ |= uint8_t(nfOwnComment);
      noteHeapPart();
    }
    flags_ |= uint8_t(nfHasComment);
  }
}

// KIND must be an integer literal kind: newIntNode(nkStrLit, 1) throws FieldDefect from setIntVal.
// The float and string helpers below check in the same way.
PNode newIntNode(TNodeKind kind, int64_t value) {
  PNode n = newNode(kind);
  n->setIntVal(value);
  return n;
}

PNode newFloatNode(TNodeKind kind, double value) {
  PNode n = newNode(kind);
  n->setFloatVal(value);
  return n;
}

PNode newStrNode(TNodeKind kind, std::string value) {
  PNode n = newNode(kind);
  // setStrVal assigns through strVal_, so newNode must already have given a string kind its
  // string.
  n->setStrVal(std::move(value));
  return n;
}

}  // namespace tarnwick
