// The Nim syntax tree that the generator builds, the small builders every
// part of the generator makes its nodes with, and the renderer that turns a
// tree into Nim source text laid out exactly as the Nim 1.6.10 compiler's
// own renderer lays it out.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "preserves/schemas/node_ref.h"

namespace tarnwick {

// Only the kinds the generator builds. Payload kinds: nkIdent and the six
// literal kinds; every other kind (nkEmpty and nkCommentStmt included) holds
// sons.
enum TNodeKind : uint8_t {
  nkEmpty,
  nkIdent,
  nkIntLit,
  nkInt64Lit,
  nkFloat32Lit,
  nkFloat64Lit,
  nkStrLit,
  nkTripleStrLit,
  nkCall,
  nkInfix,
  nkPrefix,
  nkPostfix,
  nkExprColonExpr,
  nkIdentDefs,
  nkObjConstr,
  nkBracket,
  nkBracketExpr,
  nkPragmaExpr,
  nkDotExpr,
  nkAccQuoted,
  nkAsgn,
  nkGenericParams,
  nkFormalParams,
  nkProcDef,
  nkOfBranch,
  nkElifBranch,
  nkPragma,
  nkIfStmt,
  nkCaseStmt,
  nkTypeSection,
  nkTypeDef,
  nkDiscardStmt,
  nkStmtList,
  nkImportStmt,
  nkCommentStmt,
  nkObjectTy,
  nkTupleTy,
  nkRecList,
  nkRecCase,
  nkRefTy,
  nkVarTy,
  nkDistinctTy,
  nkEnumTy,
};
inline constexpr size_t nodeKindCount = size_t(nkEnumTy) + 1;
static_assert(nkIdent == 1 && nkTripleStrLit == 7, "the payload kinds stand together");

// The kind's name as written, e.g. "nkIdent".
const char* kindName(TNodeKind kind);
// True for the kinds that hold sons rather than a payload (nkIdent up to
// nkTripleStrLit hold one).
inline bool hasSons(TNodeKind kind) { return kind < nkIdent || kind > nkTripleStrLit; }

// An identifier object. `ident` makes a fresh one each time, held in its
// node; the text is its arena's one copy of it. id 0 means "not a keyword"
// to the renderer, so keywords print bare.
struct TIdent {
  const std::string& s;
  int id = 0;
  int h = 0;
};
using PIdent = const TIdent*;

// Line information is carried for the shape of the API only; nothing reads it.
struct TLineInfo {};

// nfShared: the node stands in many places of a tree (see sharedEmpty), so
// it may not be changed.
// nfOwnString, nfOwnComment: the node's string or comment is its own on the
// heap, rather than its arena's.
enum TNodeFlag : uint32_t {
  nfHasComment = 1u << 0,
  nfShared = 1u << 1,
  nfOwnString = 1u << 2,
  nfOwnComment = 1u << 3,
};

// Counts each time, in any thread, that a node comes to hold memory of its
// own on the heap (a string, a comment or its sons' array), which its
// destructor must free. An arena whose nodes were all made since the count
// last changed holds none of that, and lets them go without running their
// destructors.
void noteHeapPart();
uint64_t heapPartsNoted();

class TNode;
class NodeArena;

// A reference to a node. Nodes belong to the arena that was current when
// they were made and live as long as it does, so a reference is a plain
// pointer: copying one costs nothing, and a tree is released in one piece
// with its arena rather than node by node.
class PNode {
 public:
  PNode() = default;
  PNode(std::nullptr_t) {}
  explicit PNode(TNode* node) : p_(node) {}
  TNode* operator->() const { return p_; }
  TNode& operator*() const { return *p_; }
  TNode* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { p_ = nullptr; }
  friend bool operator==(const PNode&, const PNode&) = default;

 private:
  TNode* p_ = nullptr;
};

// A node's sons: a vector's ways over an array that is either its arena's
// (given whole when the node is made) or its own on the heap (once it grows).
class SonList {
 public:
  SonList() = default;
  ~SonList();
  SonList(const SonList&) = delete;
  SonList& operator=(const SonList&) = delete;
  SonList& operator=(std::vector<PNode> sons);

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  PNode* begin() { return data_; }
  PNode* end() { return data_ + size_; }
  const PNode* begin() const { return data_; }
  const PNode* end() const { return data_ + size_; }
  PNode& operator[](size_t i) { return data_[i]; }
  const PNode& operator[](size_t i) const { return data_[i]; }
  PNode& at(size_t i);
  const PNode& at(size_t i) const;
  PNode& front() { return data_[0]; }
  const PNode& front() const { return data_[0]; }
  PNode& back() { return data_[size_ - 1]; }
  const PNode& back() const { return data_[size_ - 1]; }
  void push_back(PNode son);
  // Only at the end, as the builders append.
  template <typename It>
  void insert(const PNode* pos, It first, It last) {
    if (pos != end()) throwNotAtEnd();
    for (; first != last; ++first) push_back(*first);
  }
  void clear() { size_ = 0; }
  // Room for at least N sons in an array of ARENA, which must outlive this
  // list; the sons held move there.
  void reserveIn(size_t n, NodeArena& arena);
  // Takes SONS into an array of ARENA, which must outlive this list.
  void assignFrom(const std::vector<PNode>& sons, NodeArena& arena) {
    assignFrom(sons.data(), sons.size(), arena);
  }
  void assignFrom(const PNode* sons, size_t count, NodeArena& arena);

 private:
  [[noreturn]] static void throwNotAtEnd();
  void grow();
  PNode* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ : 31 = 0;
  uint32_t ownsData_ : 1 = 0;
};

class TNode {
 public:
  // Nodes are made by newNode and its kin, in the current arena; one made
  // directly (a static, say) lives as any object does.
  // STRING, for a string literal, is a string its arena keeps for it; a
  // node without one holds its own.
  explicit TNode(TNodeKind kind, std::string* string = nullptr) : kind_(kind) {
    if (hasSons(kind_)) {
      new (&sons_) SonList();
    } else if (kind_ == nkStrLit || kind_ == nkTripleStrLit) {
      if (string) {
        strVal_ = string;
      } else {
        strVal_ = new std::string();
        flags_ |= uint8_t(nfOwnString);
        noteHeapPart();
      }
    } else if (kind_ != nkIdent) {
      intVal_ = 0;  // the float's bits too: 0.0
    }
    // An identifier node has no identifier until one is set.
  }
  ~TNode();
  TNode(const TNode&) = delete;
  TNode& operator=(const TNode&) = delete;
  TNodeKind kind() const { return kind_; }

  // FieldDefect "'sons' is not accessible using discriminant 'kind' of type
  // 'TNode'" for payload kinds.
  SonList& sons() {
    if (!hasSons(kind_)) fieldDefect("sons");
    return sons_;
  }
  const SonList& sons() const {
    if (!hasSons(kind_)) fieldDefect("sons");
    return sons_;
  }
  size_t len() const { return sons().size(); }
  const PNode& operator[](size_t i) const { return sons().at(i); }

  // Payloads, each checked against the kind (FieldDefect otherwise).
  PIdent ident() const {
    if (kind_ != nkIdent) fieldDefect("ident");
    return hasIdent_ ? &ident_ : nullptr;
  }
  int64_t intVal() const;
  double floatVal() const;
  const std::string& strVal() const;
  void setIdent(PIdent ident) {
    if (kind_ != nkIdent) fieldDefect("ident");
    if (!ident) {
      hasIdent_ = false;
      return;
    }
    // A copy held in the node; the text it names must outlive the node.
    new (&ident_) TIdent(*ident);
    hasIdent_ = true;
  }
  void setIntVal(int64_t v);
  void setFloatVal(double v);
  void setStrVal(std::string v);

  // Unchecked views for the renderer's inner loops, which test the kind
  // themselves: sons of a kind that holds them, the identifier of nkIdent.
  const SonList& sonsUnchecked() const { return sons_; }
  PIdent identUnchecked() const { return hasIdent_ ? &ident_ : nullptr; }

  uint32_t flags() const { return flags_; }
  // The doc comment; empty when none. Setting an empty text removes it.
  const std::string& comment() const { return comment_ ? *comment_ : noComment; }
  void setComment(std::string text);
  void markShared() { flags_ |= uint8_t(nfShared); }

  // The renderer's memo of one rendering, named by `pass`: the node's
  // length for line breaking (-1 until known) and whether a comment lies in
  // or below it (-1 until known). Kept in the node rather than in tables
  // keyed by node; a new pass finds it unknown again.
  int32_t& memoLength(uint64_t pass) const {
    enterPass(pass);
    return memoLength_;
  }
  int8_t& memoHoldsComment(uint64_t pass) const {
    enterPass(pass);
    return memoHoldsComment_;
  }

 private:
  [[noreturn]] static void fieldDefect(const char* field);
  static const std::string noComment;
  void enterPass(uint64_t pass) const {
    if (memoPass_ != pass) {
      memoPass_ = pass;
      memoLength_ = -1;
      memoHoldsComment_ = -1;
    }
  }

  mutable uint64_t memoPass_ = 0;
  mutable int32_t memoLength_ = -1;
  TNodeKind kind_;
  uint8_t flags_ = 0;
  mutable int8_t memoHoldsComment_ = -1;
  bool hasIdent_ = false;
  // By kind: the sons, the identifier, the integer, the float or the string.
  union {
    SonList sons_;
    TIdent ident_;
    int64_t intVal_;
    double floatVal_;
    std::string* strVal_;
  };
  std::string* comment_ = nullptr;  // rare, so held apart
};

// Where nodes and identifiers are made while it is the innermost one alive
// in this thread (outside any, in one that lasts as long as the process).
// Its end destroys everything made in it at once, so no node of it may be
// used after that.
class NodeArena {
 public:
  NodeArena();
  ~NodeArena();
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // Stops being where new nodes go, leaving the arena that was current
  // before it; its nodes stay until it ends.
  void retire();
  // Destroys everything made in it, as its end would, but keeps its memory
  // for what is made next: pages already touched are cheaper than new ones.
  void reset();

  TNode* makeNode(TNodeKind kind) {
    if (kind == nkStrLit || kind == nkTripleStrLit) {
      // The string first: once the node has its slot, nothing fails.
      std::string* string = makeString();
      return new (nodes_.slot()) TNode(kind, string);
    }
    TNode* slot = nodes_.slot();
    try {
      return new (slot) TNode(kind);
    } catch (...) {
      --nodes_.next;
      throw;
    }
  }
  // An empty string that lives as long as the arena, for a node of it:
  // nodes' strings and comments are made and released with the arena
  // rather than one by one on the heap.
  std::string* makeString() {
    std::string* slot = strings_.slot();
    return new (slot) std::string();
  }
  // A copy of TEXT that lives as long as the arena; one for all its uses
  // unless it is short.
  const std::string& intern(std::string_view text) {
    RecentText& r = recent_[(reinterpret_cast<uintptr_t>(text.data()) >> 3 ^ text.size()) % recentCount];
    if (r.data == text.data() && r.size == text.size() && std::string_view(*r.text) == text) {
      return *r.text;
    }
    const std::string& made = internSlow(text);
    r = RecentText{text.data(), text.size(), &made};
    return made;
  }
  // Room for N references, released with the arena.
  PNode* makeSons(size_t n) {
    if (n > sonsLeft_) return makeSonsSlow(n);
    PNode* out = sonsFree_;
    sonsFree_ += n;
    sonsLeft_ -= n;
    return out;
  }
  // Whether NODE is among the few thousand nodes this arena made last, and
  // so certainly lives as long as the arena does.
  bool madeLately(const TNode* node) const {
    if (nodes_.chunks.empty()) return false;
    for (size_t c = nodes_.current + 1, seen = 0; c-- > 0 && seen < kLateChunks; ++seen) {
      const TNode* chunk = nodes_.chunks[c];
      if (node >= chunk && node < chunk + Pool<TNode>::chunkSize) return true;
    }
    return false;
  }
  // The arena's one empty node for the places that never change theirs.
  TNode* sharedEmpty() {
    if (!sharedEmpty_) sharedEmpty_ = makeShared(nkEmpty);
    return sharedEmpty_;
  }
  // The arena of this thread that new nodes go to.
  static NodeArena& current() { return current_ ? *current_ : lasting(); }
  // Makes an arena made earlier where this thread's new nodes go while it
  // lives, whichever was current.
  class Use {
   public:
    explicit Use(NodeArena& arena) : previous_(current_) { current_ = &arena; }
    ~Use() { current_ = previous_; }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    NodeArena* previous_;
  };

 private:
  template <typename T>
  struct Pool {
    static constexpr size_t chunkSize = 1024;
    // Chunks past `current` are kept from before a reset, unused.
    std::vector<T*> chunks;
    size_t current = 0;
    // The free room of chunk `current`.
    T* next = nullptr;
    T* end = nullptr;
    T* slot() {
      if (next == end) addChunk();
      return next++;
    }
    void addChunk();
    // Destroys every object made; the chunks stay.
    void destroyAll();
    // Forgets every object made without destroying it; the chunks stay.
    void forgetAll() {
      if (chunks.empty()) return;
      current = 0;
      next = chunks[0];
      end = next + chunkSize;
    }
    ~Pool();
  };
  // Outside any arena: one that lasts as long as the process.
  static NodeArena& lasting();
  static inline thread_local NodeArena* current_ = nullptr;
  // The interned texts: each made once in `texts_`, found again through an
  // open-addressed index of their hashes (at most half full), so a look-up
  // hashes once and probes one flat array.
  struct TextSlot {
    uint64_t hash = 0;
    const std::string* text = nullptr;
  };
  void growTextIndex();
  PNode* makeSonsSlow(size_t n);
  const std::string& internSlow(std::string_view text);
  // The texts interned last, by where the caller held them: the generator
  // names the same literals ("E", "*", "Preserve") over and over, and one
  // comparison with the text held here finds them without hashing. A hit
  // is checked against the text itself, so a reused buffer is no risk.
  struct RecentText {
    const char* data = nullptr;
    size_t size = 0;
    const std::string* text = nullptr;
  };
  static constexpr size_t recentCount = 64;
  // How many of the latest chunks madeLately looks in: a batch's nodes.
  static constexpr size_t kLateChunks = 4;
  RecentText recent_[recentCount];
  Pool<TNode> nodes_;
  std::vector<PNode*> sonBlocks_;  // of blockSize sons each
  std::vector<PNode*> spareSonBlocks_;  // the same, unused since a reset
  std::vector<PNode*> largeSonBlocks_;  // each one list's own
  PNode* sonsFree_ = nullptr;
  size_t sonsLeft_ = 0;
  Pool<std::string> texts_;
  Pool<std::string> strings_;  // the nodes' strings and comments
  std::vector<TextSlot> textIndex_;
  size_t textCount_ = 0;
  TNode* sharedEmpty_ = nullptr;
  // heapPartsNoted() when the nodes made since were none yet.
  uint64_t heapPartsBefore_ = heapPartsNoted();
  TNode* makeShared(TNodeKind kind);
  // Lets the nodes go, with their destructors only where one may have
  // memory of its own.
  void releaseNodes();
  NodeArena* previous_;
};

inline PNode newNode(TNodeKind kind) { return PNode(NodeArena::current().makeNode(kind)); }
PNode newIntNode(TNodeKind kind, int64_t value);
PNode newFloatNode(TNodeKind kind, double value);
PNode newStrNode(TNodeKind kind, std::string value);
inline PNode newIdentNode(PIdent ident, TLineInfo = {}) {
  PNode n = newNode(nkIdent);
  n->setIdent(ident);
  return n;
}

// ---- builders ----

// A type expression and whether it takes the generic parameter E.
struct TypeSpec {
  PNode node;
  bool embeddable = false;
};

// A new node of `kind` with these sons (the very nodes, not copies).
PNode nn(TNodeKind kind, const PNode* sons, size_t count);
PNode nn(TNodeKind kind, const std::vector<PNode>& sons);
PNode nn(TNodeKind kind);
template <typename... Nodes>
  requires(sizeof...(Nodes) > 0 && (std::convertible_to<Nodes, PNode> && ...))
PNode nn(TNodeKind kind, Nodes&&... sons) {
  // Sons listed in place go straight into the node's arena array.
  const PNode list[] = {PNode(std::forward<Nodes>(sons))...};
  return nn(kind, list, sizeof...(Nodes));
}
// Appends and returns `node`.
PNode add(PNode node, PNode son);
PNode add(PNode node, const std::vector<PNode>& sons);

PNode ident(std::string_view text);
PNode exportIdent(std::string_view text);  // NAME*
PNode newEmpty();
// An empty node of the current arena's that many places share, for the
// generator's trees, whose empty nodes are never changed; changing it (a
// son, a comment) is a logic_error.
inline PNode sharedEmpty() { return PNode(NodeArena::current().sharedEmpty()); }
PNode preserveIdent();  // Preserve[E]
// NODE[E] when embeddable, else `node` itself.
PNode parameterize(PNode node, bool embeddable);
PNode parameterize(const TypeSpec& spec);
PNode accQuote(PNode node);  // `NODE`
PNode toExport(PNode node);  // NODE*
void orEmbed(TypeSpec& spec, const TypeSpec& other);
// [E = void] when embeddable, else nkEmpty.
PNode embeddingParams(bool embeddable);
// NAME: TYPE, with [E] added to a type that is neither a bracket expression
// nor a tuple type when embeddable. The schema node is not read.
PNode identDef(const preserves::schemas::SchemaNode& sn, PNode name, PNode type, bool embeddable);
PNode identDef(const preserves::schemas::SchemaNode& sn, PNode name, const TypeSpec& spec);
// `child` lives in tarnwick/nim/builders_schema.h, since it reads the schema
// node and so needs the schema library.

// ---- rendering ----

// Knobs for the differential check only: the Nim compiler binary's `repr`
// differs from the generated modules in these two texts.
struct RenderOptions {
  bool shortestFloats = false;  // shortest round-trip float text, as `repr`
  bool crAsBackslashR = false;  // byte 13 as \r, as `repr`
};

// The Nim text of the tree, as the Nim 1.6.10 renderer prints it with no
// options (a root statement list starts with a line feed).
std::string renderTree(const PNode& node, const RenderOptions& options = {});
// `$` of a node: the same as renderTree.
std::string toString(const PNode& node);

class Renderer;
// Trees rendered one after another onto one text, each as renderTree
// renders it; the text's room and the renderer's work stacks stay from one
// tree to the next, and from one text to the next after a clear.
class TreeText {
 public:
  explicit TreeText(const RenderOptions& options = {});
  ~TreeText();
  TreeText(const TreeText&) = delete;
  TreeText& operator=(const TreeText&) = delete;
  void render(const PNode& node);
  // Text of the caller's, as it is.
  void append(std::string_view text);
  std::string_view view() const;
  size_t size() const { return view().size(); }
  void erase(size_t from, size_t count);
  void clear();
  // Hands the text over; what follows is written in ROOM, whose content
  // goes (its memory is what counts).
  std::string swapText(std::string room);

 private:
  std::unique_ptr<Renderer> r_;
};

// The decimal text of a float literal's value: "%.16g" with ".0" added when
// it holds neither a point nor a letter, or "%.17g" when the 16 digits do not
// read back to the same value. A single-precision literal (`single`) holds a
// float widened to double and reads back as a float, so 16 digits always do.
std::string floatText(double value, bool single = false);

// A plain line-per-node dump of the tree that tests/tarnwick/nim/render_check.nim
// rebuilds as a NimNode tree to have the real renderer print it.
std::string dumpTree(const PNode& node);

}  // namespace tarnwick
