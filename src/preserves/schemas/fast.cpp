#include "preserves/schemas/fast.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "preserves/parse/fast.h"
#include "preserves/schemas/actions.h"
#include "threads/threads.h"

namespace preserves::schemas {

namespace {

// Each step mirrors one rule of the schema grammar, trying its alternatives
// in their order: a null node is that rule's failure, with the offset put
// back. The nodes are those the actions build for a text that is accepted:
// what an abandoned try leaves on the actions' node stack is dropped by the
// next push at or before its offset, or lies in a text that is refused,
// and refused texts hand over anyway.
// The file being read and those that include it, for the include clause's
// checks.
struct FileLink {
  std::string path;
  bool hasIdentity = false;
  FileIdentity identity;
  int depth = 0;
  const FileLink* includer = nullptr;
};

// One node for each scalar literal value read, and for each alternative
// or binding of one label over such a node or a leaf: record labels,
// symbol literals and fields such as `@x int` repeat from definition to
// definition, and nodes never change once made. The nodes outlive the
// tries that made them, so that a later try, the one that holds, finds
// them again.
class SharedNodes {
 public:
  static bool shareable(const Preserve& v) {
    if (v.embedded) return false;
    switch (v.kind()) {
      case pkBoolean:
      case pkSignedInteger:
      case pkString:
      case pkSymbol:
        return true;
      default:
        return false;
    }
  }
  // Whether the reader gives out this node only from here (or as the one
  // leaf of its kind).
  static bool shared(const SchemaNodeObj& n) {
    return n.kind() == snkAny || n.kind() == snkAtom || (n.kind() == snkLiteral && shareable(n.value()));
  }
  // The node of the shareable value `v`, made in `arena` (taking `v`) if
  // none is held yet.
  SchemaNode literal(Preserve&& v, SchemaArena& arena) {
    return find(
        hash(v), [&](const SchemaNodeObj& n) { return n.kind() == snkLiteral && same(n.value(), v); },
        [&] {
          SchemaNodeObj* n = arena.makeKeptLiteral();
          n->value() = std::move(v);
          return n;
        });
  }
  // The snkAlt or snkNamed node of `label` over `child`, a shared node.
  SchemaNode labelled(SchemaNodeKind kind, std::string_view label, const SchemaNode& child, SchemaArena& arena) {
    const uint64_t h = mix(std::hash<std::string_view>{}(label) ^
                           (reinterpret_cast<uintptr_t>(child.get()) * 0x9E3779B97F4A7C15ull) ^ kind);
    return find(
        h,
        [&](const SchemaNodeObj& n) {
          if (n.kind() != kind) return false;
          const bool alt = kind == snkAlt;
          return (alt ? n.altBranch() : n.pattern()) == child && (alt ? n.altLabel() : n.name()) == label;
        },
        [&] { return arena.makeKeptLabelled(kind, label, child); });
  }
  // Lets the tables go; the nodes stay in their arena, and none is found
  // here any more.
  void release() {
    std::vector<uint64_t>().swap(slots_);
    std::vector<SchemaNodeObj*>().swap(nodes_);
  }

 private:
  template <typename Same, typename Make>
  SchemaNode find(uint64_t h, Same same, Make make) {
    if ((nodes_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = home(h, mask);
    for (;; slot = (slot + 1) & mask) {
      const uint64_t held = slots_[slot];
      if (held == 0) break;
      if ((held >> 32) == (h >> 32)) {
        SchemaNodeObj* n = nodes_[(held & 0xFFFFFFFFu) - 1];
        if (same(*n)) return SchemaNode(n);
      }
    }
    SchemaNodeObj* n = make();
    nodes_.push_back(n);
    slots_[slot] = (h & 0xFFFFFFFF00000000u) | nodes_.size();
    return SchemaNode(n);
  }
  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
  }
  static uint64_t hash(const Preserve& v) {
    switch (v.kind()) {
      case pkBoolean: return mix(v.asBool() ? 1 : 2);
      case pkSignedInteger: return mix(uint64_t(v.asInt()) ^ 0x9E3779B97F4A7C15ull);
      case pkString: return mix(std::hash<std::string_view>{}(v.asString()) + 3);
      default: return mix(std::hash<std::string_view>{}(v.asSymbol()) + 4);
    }
  }
  static bool same(const Preserve& a, const Preserve& b) {
    if (a.kind() != b.kind() || a.embedded) return false;
    switch (a.kind()) {
      case pkBoolean: return a.asBool() == b.asBool();
      case pkSignedInteger: return a.asInt() == b.asInt();
      case pkString: return a.asString() == b.asString();
      case pkSymbol: return a.asSymbol() == b.asSymbol();
      default: return false;
    }
  }
  static size_t home(uint64_t h, size_t mask) { return size_t(h >> 32) & mask; }
  void grow() { regrowSlots(slots_, std::max<size_t>(64, slots_.size() * 2)); }
  // Each slot the upper half of a node's hash and its number plus one (0:
  // free).
  std::vector<uint64_t> slots_;
  std::vector<SchemaNodeObj*> nodes_;
};

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAlnum(unsigned char c) { return isAlpha(c) || isDigit(c); }
// The bytes Spacing skips but for comments.
bool isBlank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }

// A definition read in a share of a document, put in the schema's table
// once every share before it is in. Its name is in the document's text:
// shares after the first read no include clauses.
struct ReadDefinition {
  std::string_view name;
  uint64_t hash;
  SchemaNode body;
};

// The definitions read in one share: in a stretch of room made for every
// share at once, and past its end in a vector of their own. A vector for
// each share was a mapping of its own, and unmapping 29 of them (100,000
// definitions) took the first thread longer than one of them all.
class ShareDefinitions {
 public:
  static_assert(std::is_trivially_destructible_v<ReadDefinition>);
  // The room: COUNT definitions from FROM on.
  void setRoom(ReadDefinition* from, size_t count) {
    begin_ = end_ = from;
    last_ = from + count;
  }
  void push_back(ReadDefinition&& d) {
    if (end_ != last_) {
      std::construct_at(end_++, std::move(d));
      return;
    }
    if (beyond_.empty()) beyond_.assign(begin_, end_);
    beyond_.push_back(std::move(d));
  }
  std::span<ReadDefinition> all() {
    return beyond_.empty() ? std::span<ReadDefinition>(begin_, end_) : std::span<ReadDefinition>(beyond_);
  }

 private:
  ReadDefinition* begin_ = nullptr;
  ReadDefinition* end_ = nullptr;
  ReadDefinition* last_ = nullptr;
  std::vector<ReadDefinition> beyond_;
};

// Where a reader puts what it reads when it reads a share of a document
// after the first: version, embeddedType and include clauses act on what
// the clauses before them did, and are not read there.
struct ShareSink {
  ShareDefinitions* definitions;
  // The shared nodes of the thread's arena, for each share it reads.
  SharedNodes* shared;
};

class SchemaReader {
 public:
  SchemaReader(std::string_view text, SchemaObj& out, const FileLink& file, const ShareSink* sink = nullptr)
      : t_(text), s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), out_(out),
        file_(file), sink_(sink), shared_(sink ? *sink->shared : ownShared_) {}

  // SchemaDocument <- SkippedAtLine? Spacing (Clause Spacing)+ END
  bool document() { return clauses(0, n_); }

  // The clauses from the offset FROM, where one begins (or the document),
  // up to TO, where one ends with the spacing after it: a share of a
  // document read side by side with the others.
  bool clauses(size_t from, size_t to) {
    i_ = from;
    if (from == 0) {
      if (at(0, '@')) {
        if (!skipLine()) return false;
      }
      spacing();
    }
    bool any = false;
    while (i_ < to) {
      if (!clause()) return false;
      spacing();
      any = true;
    }
    return any && i_ == to;
  }

 private:
  std::string_view t_;
  const unsigned char* s_;
  size_t n_;
  size_t i_ = 0;
  SchemaObj& out_;
  const FileLink& file_;
  const ShareSink* sink_;
  ParseStack values_;
  std::vector<SchemaNode> scratch_;
  SharedNodes ownShared_;
  SharedNodes& shared_;
  int depth_ = 0;
  // The deepest level reached so far within the simple pattern being read.
  int deepest_ = 0;
  // Offsets where a simple pattern failed after going more than one level
  // down, with how many levels it went. Each level of a nesting of tuples
  // tries its items as simple patterns first, which fail only at the
  // innermost level: read again, that costs the square of the depth.
  std::unordered_map<size_t, int> simpleFailedAt_;

  struct Level {
    explicit Level(SchemaReader& r) : d(r.depth_) {
      if (++d > kFastMaxPatternDepth) throw FastHandover{};
      r.deepest_ = std::max(r.deepest_, d);
    }
    ~Level() { --d; }
    int& d;
  };

  bool at(size_t p, unsigned char c) const { return p < n_ && s_[p] == c; }
  bool alphaAt(size_t p) const { return p < n_ && isAlpha(s_[p]); }
  bool startsWith(size_t p, std::string_view w) const { return t_.substr(p, w.size()) == w; }
  // Consumes the literal `w` if it is next.
  bool word(std::string_view w) {
    if (i_ >= n_ || s_[i_] != static_cast<unsigned char>(w[0]) || !startsWith(i_, w)) return false;
    i_ += w.size();
    return true;
  }
  std::string_view text(size_t from, size_t to) const { return t_.substr(from, to - from); }

  // "@" @0x0A, and ";" @0x0A alike: up to and including the newline.
  bool skipLine() {
    const void* nl = std::memchr(s_ + i_, 0x0A, n_ - i_);
    if (nl == nullptr) return false;
    i_ = static_cast<size_t>(static_cast<const unsigned char*>(nl) - s_) + 1;
    return true;
  }

  // Spacing <- ({0x09-0x0D 0x20} / ";" @0x0A)*
  void spacing() {
    while (i_ < n_) {
      unsigned char c = s_[i_];
      if (isBlank(c)) {
        ++i_;
      } else if (c == ';') {
        size_t save = i_;
        if (!skipLine()) {
          i_ = save;
          return;
        }
      } else {
        return;
      }
    }
  }

  // Identifier <- Alpha Alnum*, known to begin with Alpha.
  std::string_view identifier() {
    size_t from = i_++;
    while (i_ < n_ && isAlnum(s_[i_])) ++i_;
    return text(from, i_);
  }

  // A value-grammar rule at the offset, read by the text reader's fast
  // path, as the action's literal node.
  SchemaNode literal(FastRule rule) {
    size_t pos = i_;
    if (!readRuleFast(rule, t_, pos, values_)) return nullptr;
    i_ = pos;
    SchemaNode n = literalOf(std::move(values_.back().value));
    values_.pop_back();
    return n;
  }

  SchemaNode literalOf(Preserve&& value) {
    if (SharedNodes::shareable(value)) return shared_.literal(std::move(value), *out_.arena);
    auto n = newSchemaNode(snkLiteral);
    n->value() = std::move(value);
    return n;
  }

  // Clause <- (VersionClause / EmbeddedTypeClause / IncludeClause / Definition) Spacing "."
  // A keyword clause whose action refuses falls back to being a definition
  // with that prefix: those, and includes, hand over.
  bool clause() {
    if (sink_ != nullptr &&
        (startsWith(i_, "version") || startsWith(i_, "embeddedType") || startsWith(i_, "include"))) {
      return false;
    }
    if (word("version")) {
      // VersionClause <- "version" Spacing >Digit*
      spacing();
      size_t from = i_;
      while (i_ < n_ && isDigit(s_[i_])) ++i_;
      if (i_ > from) {
        if (i_ - from > 18) return false;  // may not fit: the action's message
        int64_t v = 0;
        for (size_t k = from; k < i_; ++k) v = v * 10 + (s_[k] - '0');
        out_.version = v;
      }
      if (out_.version != 1) return false;
    } else if (word("embeddedType")) {
      // EmbeddedTypeClause <- "embeddedType" Spacing >("#f" / Ref)
      spacing();
      size_t from = i_;
      if (!word("#f") && !ref()) return false;
      if (!out_.embeddedType.empty()) return false;
      if (text(from, i_) != "#f") out_.embeddedType = std::string(text(from, i_));
    } else if (word("include")) {
      if (!include()) return false;
    } else if (!definition()) {
      return false;
    }
    spacing();
    if (!at(i_, '.')) return false;
    ++i_;
    return true;
  }

  // IncludeClause <- "include" Spacing (>Alnum+ / 0x22 >@0x22), and its
  // action's work, with the included text read by the fast reader too. Only
  // regular files: anything else could give other bytes, or none, when the
  // engine reads it again after a hand-over.
  bool include() {
    spacing();
    size_t from = i_;
    if (i_ < n_ && isAlnum(s_[i_])) {
      while (i_ < n_ && isAlnum(s_[i_])) ++i_;
    } else if (at(i_, '"')) {
      from = ++i_;
      const void* q = std::memchr(s_ + i_, '"', n_ - i_);
      if (q == nullptr) return false;
      i_ = static_cast<size_t>(static_cast<const unsigned char*>(q) - s_) + 1;
    } else {
      return false;
    }
    std::string_view name = text(from, i_);
    const bool quoted = name.back() == '"';
    std::string path;
    if (isAbsolutePath(name)) {
      path = std::string(name);
    } else {
      std::string dir = parentDir(normalizePath(file_.path));
      if (!isAbsolutePath(dir)) return false;
      path = joinPath(dir, name);
    }
    if (quoted) path.pop_back();
    struct stat st;
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return false;
    }
    FileLink inner;
    inner.path = path;
    inner.hasIdentity = true;
    inner.depth = file_.depth + 1;
    inner.includer = &file_;
    std::string included = readWholeFile(path, &inner.identity);
    for (const FileLink* f = &file_; f != nullptr; f = f->includer) {
      if (f->hasIdentity && f->identity == inner.identity) return false;
    }
    if (file_.depth >= kMaxIncludeDepth) return false;
    return SchemaReader(included, out_, inner, sink_).document();
  }

  // Definition <- >Identifier Spacing "=" Spacing (OrPattern / AndPattern / Pattern)
  bool definition() {
    if (!alphaAt(i_)) return false;
    // No later try goes back into an earlier clause.
    if (!simpleFailedAt_.empty()) simpleFailedAt_.clear();
    std::string_view name = identifier();
    spacing();
    if (!at(i_, '=')) return false;
    ++i_;
    spacing();
    size_t start = i_;
    // A form that fails leaves only nodes nothing holds: they go at once,
    // or each definition would hold up to three copies of its nodes.
    const SchemaArena::Mark mark = out_.arena->mark();
    SchemaNode body = recordFirst(start, mark);
    if (!body) {
      body = orPattern();
      if (!body) {
        out_.arena->rollBack(mark);
        i_ = start;
        // Where the text begins with neither "@" nor "&", NamedPattern is
        // Pattern: the part of an and-pattern that has only one is what
        // Pattern would read again from the same offset, node for node.
        // Where it begins with either, no Pattern matches.
        SchemaNode part;
        body = andPattern(&part);
        if (!body && (!part || at(start, '@') || at(start, '&'))) return false;
        if (!body) body = std::move(part);
      }
    }
    if (sink_ != nullptr) {
      sink_->definitions->push_back({name, Definitions::hashOf(name), std::move(body)});
      return true;
    }
    // A name held already: the action raises.
    return out_.definitions.putNew(name, [&] { return body; });
  }

  // A definition's pattern that begins with "<" and a letter, read as an
  // and-pattern or its one part, where that is what the forms in their
  // order give; null, with nothing read, where it may not be. From such a
  // text the or-pattern's first alternative can only be a record one, and
  // where that matches, NamedPattern matches the same text up to the same
  // ">": a record pattern whose label is the symbol that begins there (the
  // record alternative's label and the fields it then reads within that
  // symbol's bytes are the symbol's bytes, or it fails), then the same
  // fields. So the or-pattern matches only where a "/" follows that part,
  // and the record is not read three times over.
  SchemaNode recordFirst(size_t start, const SchemaArena::Mark& mark) {
    if (!at(start, '<') || !alphaAt(start + 1)) return nullptr;
    SchemaNode part;
    SchemaNode body = andPattern(&part);
    // An and-pattern: "&" follows its first part.
    if (body) return body;
    if (part) {
      const size_t end = i_;
      spacing();
      const bool alternatives = at(i_, '/');
      i_ = end;
      if (!alternatives) return part;
    }
    out_.arena->rollBack(mark);
    i_ = start;
    return nullptr;
  }

  // Ref <- >(Alpha Alnum*) ("." >Alnum*)*
  SchemaNode ref() {
    if (!alphaAt(i_)) return nullptr;
    auto n = newSchemaNode(snkRef);
    n->refPath().emplace_back(identifier());
    while (at(i_, '.')) {
      size_t from = ++i_;
      while (i_ < n_ && isAlnum(s_[i_])) ++i_;
      n->refPath().emplace_back(text(from, i_));
    }
    return n;
  }

  SchemaNode alt(std::string_view label, SchemaNode branch) { return labelled(snkAlt, label, std::move(branch)); }

  SchemaNode labelled(SchemaNodeKind kind, std::string_view label, SchemaNode child) {
    if (SharedNodes::shared(*child)) return shared_.labelled(kind, label, child, *out_.arena);
    return newLabelled(kind, label, std::move(child));
  }

  // The nodes a node is being given, on `scratch_` from where it began:
  // a node is made with all its nodes at once, and what an inner pattern
  // pushes there is gone before the outer one goes on.
  class Gathered {
   public:
    explicit Gathered(std::vector<SchemaNode>& scratch) : s_(scratch), base_(scratch.size()) {}
    ~Gathered() { s_.resize(base_); }
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    void push(SchemaNode n) { s_.push_back(std::move(n)); }
    size_t count() const { return s_.size() - base_; }
    SchemaNode& first() { return s_[base_]; }
    SchemaNode make(SchemaNodeKind kind) const { return newWithNodes(kind, s_.data() + base_, count()); }

   private:
    std::vector<SchemaNode>& s_;
    size_t base_;
  };

  // OrPattern <- ("/" Spacing)? AltPattern Spacing "/" Spacing AltPattern (Spacing "/" Spacing AltPattern)*
  SchemaNode orPattern() { return separated('/', snkOr, [this] { return altPattern(); }); }

  // The shape of OrPattern and AndPattern: an optional leading separator,
  // then at least two items with separators between them. Where only the
  // first item matches, ONLY (if given) takes it, and the reader stays at
  // its end.
  template <typename Item>
  SchemaNode separated(char separator, SchemaNodeKind kind, Item item, SchemaNode* only = nullptr) {
    if (at(i_, separator)) {
      ++i_;
      spacing();
    }
    Gathered items(scratch_);
    SchemaNode a = item();
    if (!a) return nullptr;
    items.push(std::move(a));
    for (size_t count = 1;; ++count) {
      size_t save = i_;
      // Where only the first item may be kept, what a second one leaves goes.
      const bool mayKeepFirst = count == 1 && only != nullptr;
      SchemaArena::Mark mark{};
      if (mayKeepFirst) mark = out_.arena->mark();
      spacing();
      if (at(i_, separator)) {
        ++i_;
        spacing();
        a = item();
      } else {
        a = nullptr;
      }
      if (!a) {
        i_ = save;
        if (count > 1) return items.make(kind);
        if (mayKeepFirst) {
          out_.arena->rollBack(mark);
          *only = std::move(items.first());
        }
        return nullptr;
      }
      items.push(std::move(a));
    }
  }

  // AltPattern <- AltNamed / AltRecord / AltRef / AltLiteral
  SchemaNode altPattern() {
    Level level(*this);
    size_t start = i_;
    // AltNamed <- "@" >Identifier Spacing Pattern
    if (at(i_, '@') && alphaAt(i_ + 1)) {
      ++i_;
      std::string_view name = identifier();
      spacing();
      if (SchemaNode p = pattern()) return alt(name, std::move(p));
      i_ = start;
    }
    // AltRecord <- "<" >Identifier (Spacing NamedPattern)* ">"
    if (at(i_, '<') && alphaAt(i_ + 1)) {
      ++i_;
      std::string_view name = identifier();
      SchemaNode label = literalOf(symbol(name));
      Gathered items(scratch_);
      items.push(std::move(label));
      fields(items);
      if (at(i_, '>')) {
        ++i_;
        return alt(name, items.make(snkRecord));
      }
      i_ = start;
    }
    // AltRef <- Ref
    if (SchemaNode r = ref()) return alt(text(start, i_), std::move(r));
    // AltLiteral <- >Boolean / >Float / >Double / >SignedInteger / >String / "=" >Symbol
    if (SchemaNode lit = literal(FastRule::literalAtom)) {
      const Preserve& v = lit->value();
      std::string label = v.kind() == pkBoolean ? (v.asBool() ? "true" : "false") : toString(v);
      return alt(label, std::move(lit));
    }
    return nullptr;
  }

  // (Spacing NamedPattern)*, appended to `into`.
  void fields(Gathered& into) {
    for (;;) {
      size_t save = i_;
      spacing();
      SchemaNode f = namedPattern();
      if (!f) {
        i_ = save;
        return;
      }
      into.push(std::move(f));
    }
  }

  // AndPattern <- ("&" Spacing)? NamedPattern Spacing "&" Spacing NamedPattern (Spacing "&" Spacing NamedPattern)*
  // Where it has only one part, PART takes it, and the reader stays at its end.
  SchemaNode andPattern(SchemaNode* part) { return separated('&', snkAnd, [this] { return namedPattern(); }, part); }

  // Pattern <- SimplePattern / CompoundPattern
  SchemaNode pattern() {
    if (SchemaNode p = simplePattern()) return p;
    return compoundPattern();
  }

  SchemaNode wrap(SchemaNodeKind kind, const SchemaNode& inner) { return newWithNodes(kind, &inner, 1); }

  // A failure recorded at this offset stands for reading it again, which
  // would fail the same way after going as deep, handing over where it would.
  SchemaNode simplePattern() {
    const size_t start = i_;
    if (!simpleFailedAt_.empty()) {
      if (auto known = simpleFailedAt_.find(start); known != simpleFailedAt_.end()) {
        if (depth_ + known->second > kFastMaxPatternDepth) throw FastHandover{};
        deepest_ = std::max(deepest_, depth_ + known->second);
        return nullptr;
      }
    }
    const int outer = deepest_;
    deepest_ = depth_;
    SchemaNode n = readSimplePattern();
    const int went = deepest_ - depth_;
    deepest_ = std::max(outer, deepest_);
    if (!n && went > 1) simpleFailedAt_.emplace(start, went);
    return n;
  }

  // SimplePattern <- AnyPattern / AtomKindPattern / EmbeddedPattern / LiteralPattern
  //                / SeqOfPattern / SetOfPattern / DictOfPattern / Ref
  SchemaNode readSimplePattern() {
    Level level(*this);
    size_t start = i_;
    if (alphaAt(i_)) {
      // The keywords, in the grammar's order; Ref is tried last.
      if (word("any")) return anyLeaf();
      static constexpr std::pair<std::string_view, AtomKind> kinds[] = {
          {"bool", akBool},     {"float", akFloat}, {"double", akDouble}, {"int", akInt},
          {"string", akString}, {"bytes", akBytes}, {"symbol", akSymbol}};
      for (const auto& [name, k] : kinds) {
        if (s_[i_] == name[0] && word(name)) {
          return atomLeaf(k);
        }
      }
      return ref();
    }
    // EmbeddedPattern <- "#!" SimplePattern
    if (word("#!")) {
      if (SchemaNode inner = simplePattern()) {
        auto n = newSchemaNode(snkEmbedded);
        n->embed() = std::move(inner);
        return n;
      }
      i_ = start;
    }
    // LiteralPattern <- "=" >Symbol / "<<lit>" >Value ">" / >NonSymbolAtom
    if (at(i_, '=')) {
      ++i_;
      if (SchemaNode lit = literal(FastRule::symbol)) return lit;
      i_ = start;
    }
    if (word("<<lit>")) {
      if (SchemaNode lit = literal(FastRule::value); lit && at(i_, '>')) {
        ++i_;
        return lit;
      }
      i_ = start;
    }
    if (SchemaNode lit = literal(FastRule::nonSymbolAtom)) return lit;
    // SeqOfPattern <- "[" Spacing SimplePattern Spacing "..." Spacing "]"
    if (at(i_, '[')) {
      ++i_;
      spacing();
      if (SchemaNode inner = simplePattern()) {
        spacing();
        if (word("...")) {
          spacing();
          if (at(i_, ']')) {
            ++i_;
            return wrap(snkSequenceOf, std::move(inner));
          }
        }
      }
      i_ = start;
    }
    // SetOfPattern <- "#{" SimplePattern "}"
    if (word("#{")) {
      if (SchemaNode inner = simplePattern(); inner && at(i_, '}')) {
        ++i_;
        return wrap(snkSetOf, std::move(inner));
      }
      i_ = start;
    }
    // DictOfPattern <- "{" Spacing SimplePattern Spacing ":" Spacing SimplePattern Spacing "...:..." Spacing "}"
    if (at(i_, '{')) {
      ++i_;
      spacing();
      if (SchemaNode key = simplePattern()) {
        spacing();
        if (at(i_, ':')) {
          ++i_;
          spacing();
          if (SchemaNode value = simplePattern()) {
            spacing();
            if (word("...:...")) {
              spacing();
              if (at(i_, '}')) {
                ++i_;
                const SchemaNode both[] = {std::move(key), std::move(value)};
                return newWithNodes(snkDictOf, both, 2);
              }
            }
          }
        }
      }
      i_ = start;
    }
    if (SchemaNode r = ref()) return r;
    return nullptr;
  }

  // CompoundPattern <- RecordPattern / TuplePattern / DictionaryPattern
  SchemaNode compoundPattern() {
    Level level(*this);
    if (SchemaNode r = recordPattern()) return r;
    if (SchemaNode t = tuplePattern()) return t;
    return dictionaryPattern();
  }

  // RecordPattern <- "<<rec>" Spacing NamedPattern (Spacing NamedPattern)* ">"
  //                / "<" !("<rec>" !">") >LabelValue (Spacing NamedPattern)* ">"
  SchemaNode recordPattern() {
    size_t start = i_;
    if (word("<<rec>")) {
      spacing();
      if (SchemaNode first = namedPattern()) {
        Gathered items(scratch_);
        items.push(std::move(first));
        fields(items);
        if (at(i_, '>')) {
          ++i_;
          return items.make(snkRecord);
        }
      }
      i_ = start;
    }
    if (at(i_, '<') && !(startsWith(i_ + 1, "<rec>") && !at(i_ + 6, '>'))) {
      ++i_;
      if (SchemaNode label = literal(FastRule::value)) {
        Gathered items(scratch_);
        items.push(std::move(label));
        fields(items);
        if (at(i_, '>')) {
          ++i_;
          return items.make(snkRecord);
        }
      }
      i_ = start;
    }
    return nullptr;
  }

  // NamedPattern <- "@" >Identifier Spacing SimplePattern / SimplePattern / CompoundPattern
  // NamedSimplePattern <- "@" >Identifier Spacing SimplePattern / SimplePattern
  SchemaNode namedPattern(bool compound = true) {
    Level level(*this);
    size_t start = i_;
    if (at(i_, '@') && alphaAt(i_ + 1)) {
      ++i_;
      std::string_view name = identifier();
      spacing();
      if (SchemaNode p = simplePattern()) return labelled(snkNamed, name, std::move(p));
      i_ = start;
    }
    if (SchemaNode p = simplePattern()) return p;
    return compound ? compoundPattern() : nullptr;
  }

  // TuplePattern <- "[" Spacing (NamedPattern Spacing)* ("]" / >"..." Spacing "]")
  SchemaNode tuplePattern() {
    if (!at(i_, '[')) return nullptr;
    size_t start = i_++;
    spacing();
    Gathered items(scratch_);
    while (SchemaNode p = namedPattern()) {
      items.push(std::move(p));
      spacing();
    }
    SchemaNodeKind kind = snkTuple;
    if (!at(i_, ']')) {
      if (!word("...")) {
        i_ = start;
        return nullptr;
      }
      spacing();
      if (!at(i_, ']')) {
        i_ = start;
        return nullptr;
      }
      kind = snkVariableTuple;
    }
    ++i_;
    return items.make(kind);
  }

  // DictionaryPattern <- "{" Spacing (LabelValue Spacing ":" Spacing NamedSimplePattern Spacing)* "}"
  SchemaNode dictionaryPattern() {
    if (!at(i_, '{')) return nullptr;
    size_t start = i_++;
    spacing();
    Gathered items(scratch_);
    for (;;) {
      size_t save = i_;
      SchemaNode key = literal(FastRule::value);
      if (key) {
        spacing();
        if (at(i_, ':')) {
          ++i_;
          spacing();
          if (SchemaNode value = namedPattern(false)) {
            spacing();
            items.push(std::move(key));
            items.push(std::move(value));
            continue;
          }
        }
      }
      i_ = save;
      break;
    }
    if (!at(i_, '}')) {
      i_ = start;
      return nullptr;
    }
    ++i_;
    return items.make(snkDictionary);
  }
};

// The document itself, as its includes see it.
FileLink documentFile(const std::string& path, bool hasIdentity, const FileIdentity& identity) {
  FileLink file;
  file.path = path;
  file.hasIdentity = hasIdentity;
  file.identity = identity;
  return file;
}

// Where the shares begin: the first at 0, each other where a line begins
// with a letter after a line whose last byte but blanks is a ".", the end
// of a clause. Such a line may still lie within a clause (in a quoted
// symbol over several lines, say): the share before it then does not end
// there, and the read fails.
std::vector<size_t> shareStarts(std::string_view text, size_t shares) {
  std::vector<size_t> starts{0};
  const size_t n = text.size();
  for (size_t k = 1; k < shares; ++k) {
    size_t p = std::max(starts.back() + 1, n / shares * k);
    for (;;) {
      const void* nl = p < n ? std::memchr(text.data() + p, '\n', n - p) : nullptr;
      if (nl == nullptr) return starts;
      p = size_t(static_cast<const char*>(nl) - text.data()) + 1;
      if (p < n && isAlpha(static_cast<unsigned char>(text[p]))) {
        size_t b = p - 1;
        while (b > 0 && isBlank(static_cast<unsigned char>(text[b - 1]))) --b;
        if (b > 0 && text[b - 1] == '.') break;
      }
    }
    starts.push_back(p);
  }
  return starts;
}

}  // namespace

unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

size_t readingThreads(size_t bytes) {
  if (bytes < 2 * kShareBytes) return 1;
  return std::max<size_t>(1, std::min({bytes / kShareBytes, size_t(usableCores()), kMostReadingThreads}));
}

bool readSchemaFastInShares(std::string_view text, SchemaObj& out, size_t shares, size_t threads,
                            const std::string& path, bool hasIdentity, const FileIdentity& identity) {
  const FileLink file = documentFile(path, hasIdentity, identity);
  const std::vector<size_t> starts = shareStarts(text, std::max<size_t>(1, shares));
  const size_t count = starts.size();
  auto shareEnd = [&](size_t k) { return k + 1 < count ? starts[k + 1] : text.size(); };
  struct Share {
    ShareDefinitions definitions;
    bool ok = false;
    std::atomic<bool> done{false};
  };
  // The first share is read into `out` itself, by this thread; the others
  // go to whichever thread takes them first, and this one puts them in
  // `out` in their order as they are done, taking shares itself while it
  // waits.
  auto parts = std::make_unique<Share[]>(count);
  std::atomic<size_t> next{1};
  const size_t helpers = std::min(threads, count) - (threads > 0 ? 1 : 0);
  // Where each thread puts the nodes of the shares after the first that it
  // reads, this one's first: one arena and one set of shared nodes a
  // thread rather than a share, as each arena's last chunks are partly
  // empty and each share would hold equal nodes of its own.
  struct Place {
    SchemaObj nodes;
    SharedNodes shared;
  };
  auto places = std::make_unique<Place[]>(helpers + 1);
  // Room for the definitions of every share but the first, made and freed
  // by this thread: a definition takes 16 bytes of text at the least but
  // for a few. Only what is used of it is ever touched.
  auto roomFor = [&](size_t k) { return (shareEnd(k) - starts[k]) / 16 + 16; };
  size_t roomTotal = 0;
  for (size_t k = 1; k < count; ++k) roomTotal += roomFor(k);
  struct Room {
    ReadDefinition* block;
    size_t size;
    ~Room() { std::allocator<ReadDefinition>().deallocate(block, size); }
  } room{std::allocator<ReadDefinition>().allocate(roomTotal), roomTotal};
  for (size_t k = 1, at = 0; k < count; at += roomFor(k), ++k) {
    parts[k].definitions.setRoom(room.block + at, roomFor(k));
  }
  auto read = [&](size_t k, Place& into) noexcept {
    Share& part = parts[k];
    try {
      SchemaArenaScope nodesGoTo(*into.nodes.arena);
      const ShareSink sink{&part.definitions, &into.shared};
      part.ok = SchemaReader(text, into.nodes, file, &sink).clauses(starts[k], shareEnd(k));
    } catch (...) {
      // An action's failure, a hand-over, or memory running out: the
      // reader from the start meets the same, or an earlier one.
      part.ok = false;
    }
    part.done.store(true, std::memory_order_release);
    part.done.notify_one();
  };
  // Once every share is read, the entries of the shares after the first
  // are filled and indexed side by side, a stretch of a share at a time:
  // put in the table one after another by this thread, they took it 3 ms
  // over 100,000 definitions, most of it after the other threads were done.
  struct Stretch {
    size_t share, from, to;
    size_t entry;  // the table's entry for the share's definition `from`
  };
  enum Phase { kReading, kFilling, kGivenUp };
  struct Filling {
    std::atomic<Phase> phase{kReading};
    std::vector<Stretch> stretches;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<bool> refused{false};  // a name held twice, or no memory
  } filling;
  auto fill = [&]() noexcept {
    for (size_t j; (j = filling.next.fetch_add(1)) < filling.stretches.size();) {
      const Stretch& at = filling.stretches[j];
      const std::span<ReadDefinition> defs = parts[at.share].definitions.all();
      bool fine = true;
      for (size_t d = at.from; d < at.to; ++d) {
        // Each name's slot is far from the last one's.
        if (d + 16 < at.to) out.definitions.prefetch(defs[d + 16].hash);
        try {
          // A name held already: the action raises, which the reader from
          // the start meets.
          fine &= out.definitions.fillAt(at.entry + (d - at.from), defs[d].name, defs[d].hash, defs[d].body);
        } catch (const std::bad_alloc&) {
          fine = false;
        }
      }
      if (!fine) filling.refused.store(true, std::memory_order_relaxed);
      filling.done.fetch_add(1, std::memory_order_release);
    }
  };
  // A thread that finds no share left lets its shared nodes' tables go
  // itself, while this one still puts shares in the schema: freed here
  // afterwards, they took it up to 0.8 ms.
  auto takeShares = [&](Place* into) noexcept {
    for (size_t k; (k = next.fetch_add(1)) < count;) read(k, *into);
    into->shared.release();
    filling.phase.wait(kReading, std::memory_order_acquire);
    if (filling.phase.load(std::memory_order_acquire) == kFilling) fill();
  };
  std::vector<threads::Thread> crew;
  // However this ends, nothing more is taken and every thread is joined
  // before what they read into goes.
  struct Joined {
    std::atomic<size_t>& next;
    size_t count;
    std::atomic<Phase>& phase;
    std::vector<threads::Thread>& crew;
    ~Joined() {
      next.store(count);
      if (phase.load() == kReading) phase.store(kGivenUp);
      phase.notify_all();
      for (threads::Thread& t : crew) t.join();
    }
  } joined{next, count, filling.phase, crew};
  try {
    crew.reserve(helpers);
    while (crew.size() < helpers) {
      Place* into = &places[crew.size() + 1];
      crew.emplace_back([&takeShares, into] { takeShares(into); });
    }
  } catch (const std::exception&) {
    // No more threads: fewer take the shares.
  }
  bool ok = false;
  try {
    SchemaArenaScope nodesGoTo(*out.arena);
    ok = SchemaReader(text, out, file).clauses(0, shareEnd(0));
  } catch (const errors::Error&) {
  } catch (const FastHandover&) {
  } catch (const std::bad_alloc&) {
    // Reading from the start takes less memory, and may do.
  }
  try {
    // As many more definitions again in each share as in the first.
    if (ok) out.definitions.reserve(out.definitions.size() * count);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Each share's entries follow the last one's, made as it is done.
  constexpr size_t kStretch = 1024;
  for (size_t k = 1; ok && k < count; ++k) {
    Share& part = parts[k];
    while (!part.done.load(std::memory_order_acquire)) {
      if (size_t j = next.fetch_add(1); j < count) {
        read(j, places[0]);
      } else {
        part.done.wait(false, std::memory_order_acquire);
      }
    }
    ok = part.ok;
    if (!ok) break;
    try {
      const size_t size = part.definitions.all().size();
      const size_t first = out.definitions.size();
      out.definitions.appendUnfilled(size);
      for (size_t from = 0; from < size; from += kStretch) {
        filling.stretches.push_back(Stretch{k, from, std::min(size, from + kStretch), first + from});
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok && count > 1) {
    try {
      out.definitions.reserve(out.definitions.size());
      filling.phase.store(kFilling, std::memory_order_release);
      filling.phase.notify_all();
      fill();
      while (filling.done.load(std::memory_order_acquire) < filling.stretches.size()) std::this_thread::yield();
      ok = !filling.refused.load(std::memory_order_relaxed);
      if (ok) {
        for (size_t t = 0; t <= helpers; ++t) out.arena->adopt(*places[t].nodes.arena);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  return ok;
}

bool readSchemaFast(std::string_view text, SchemaObj& out, const std::string& path, bool hasIdentity,
                    const FileIdentity& identity) {
  const FileLink file = documentFile(path, hasIdentity, identity);
  SchemaArenaScope nodesGoTo(*out.arena);
  try {
    return SchemaReader(text, out, file).document();
  } catch (const errors::Error&) {
    // An action would raise this, or something before it.
    return false;
  } catch (const FastHandover&) {
    return false;
  }
}

}  // namespace preserves::schemas
