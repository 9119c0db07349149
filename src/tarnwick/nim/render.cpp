// The renderer: Nim source text laid out as the Nim 1.6.10 renderer lays out
// the trees the generator builds. The layout state and its quirks (blanks
// that are counted but never written, pending line breaks that produce lines
// of two blanks, comment columns) are kept on purpose: generated modules are
// compared byte for byte with what the Nim compiler itself prints.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/nim/nimast.h"

namespace tarnwick {

namespace {

constexpr int64_t maxLineLen = 80;
constexpr int64_t longLen = maxLineLen + 1;  // "does not fit on any line"
constexpr int64_t commentColumn = 30;
constexpr int indentWidth = 2;

bool isOperatorChar(char c) {
  switch (c) {
    case '!': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '/': case ':': case '<': case '=': case '>': case '?': case '@':
    case '[': case '\\': case '^': case '{': case '~': case '|':
      return true;
    default:
      return false;
  }
}

// Binding strength of an infix operator as the Nim renderer sees an
// identifier that is not a keyword.
int precedence(std::string_view op) {
  if (op == "and") return 2;
  if (op == "or" || op == "xor") return 1;
  if (op.empty()) return -1;
  switch (op[0]) {
    case '$': case '^': return 10;
    case '*': case '%': case '/': case '\\': return 9;
    case '~': case '+': case '-': case '|': return 8;
    case '&': return 7;
    case '.': return 6;
    case '=': case '<': case '>': case '!': return 5;
    case '?': return 2;
    default: return op.size() > 1 && op.back() == '>' ? 0 : -1;
  }
}

// Kinds 1 to 7 carry a payload; every other kind holds sons.
static_assert(nkIdent == 1 && nkIntLit == 2 && nkInt64Lit == 3 && nkFloat32Lit == 4 &&
              nkFloat64Lit == 5 && nkStrLit == 6 && nkTripleStrLit == 7);
constexpr bool isPayloadKind(TNodeKind k) { return k >= nkIdent && k <= nkTripleStrLit; }

// The node's own accessors check the kind on every call; here it is tested
// once, before.
inline const SonList& sonsOf(const TNode* n) { return n->sonsUnchecked(); }
inline bool hasComment(const TNode* n) { return (n->flags() & nfHasComment) != 0; }
inline std::string_view identText(const TNode* n) {
  PIdent id = n->identUnchecked();
  return id ? std::string_view(id->s) : std::string_view();
}

bool isInfix(const TNode* n) { return n->kind() == nkInfix && sonsOf(n).size() == 3; }

std::string_view opText(const TNode* infix) {
  const TNode* op = sonsOf(infix)[0].get();
  return op->kind() == nkIdent ? identText(op) : std::string_view();
}

// The length of the escaped text writeStrLit writes.
size_t strLitLength(const std::string& s) {
  size_t n = 2;
  for (unsigned char c : s) {
    if ((c >= 7 && c <= 13) || c == 27 || c == '\\' || c == '\'' || c == '"') {
      n += 2;
    } else if ((c >= 32 && c != 127) || c >= 128) {
      n += 1;
    } else {
      n += 4;
    }
  }
  return n;
}

// Writes the escaped text of S at OUT, which has room for 4 bytes per byte
// and 2 more; returns its end.
char* writeStrLit(char* out, const std::string& s, bool crAsBackslashR) {
  static const char* const hex = "0123456789ABCDEF";
  *out++ = '"';
  for (unsigned char c : s) {
    char esc = 0;
    switch (c) {
      case 7: esc = 'a'; break;
      case 8: esc = 'b'; break;
      case 9: esc = 't'; break;
      case 10: esc = 'n'; break;
      case 11: esc = 'v'; break;
      case 12: esc = 'f'; break;
      case 13: esc = crAsBackslashR ? 'r' : 'c'; break;
      case 27: esc = 'e'; break;
      case '\\': esc = '\\'; break;
      case '\'': esc = '\''; break;
      case '"': esc = '"'; break;
      default:
        if ((c >= 32 && c != 127) || c >= 128) {
          *out++ = char(c);
        } else {
          *out++ = '\\';
          *out++ = 'x';
          *out++ = hex[c >> 4];
          *out++ = hex[c & 15];
        }
        continue;
    }
    *out++ = '\\';
    *out++ = esc;
  }
  *out++ = '"';
  return out;
}

bool holdsPointOrLetter(const std::string& s) {
  for (char c : s) {
    if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// "%.*g" of V: to_chars with a precision is printf's %g, without its
// cost, which showed in modules with many float literals.
std::string formatG(int digits, double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  (void)ec;  // 64 bytes hold any double at 17 digits
  return std::string(buf, end);
}

// The Nim compiler binary's own float text (shortest round trip), which its
// `repr` prints: fixed notation while the decimal point stays within
// [-6, 17] digits of the first digit, else d.ddde+X.
std::string shortestFloatText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string sign = std::signbit(v) ? "-" : "";
  double a = std::fabs(v);
  if (a == 0) return sign + "0.0";
  // Shortest digits: the first precision that reads back.
  std::string e;
  for (int p = 1; p <= 17; ++p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, a);
    if (std::strtod(buf, nullptr) == a) {
      e = buf;
      break;
    }
  }
  size_t epos = e.find('e');
  std::string digits;
  for (size_t i = 0; i < epos; ++i) {
    if (e[i] != '.') digits += e[i];
  }
  int exp10 = std::atoi(e.c_str() + epos + 1);
  int point = exp10 + 1;  // digits before the decimal point
  if (point >= -6 && point <= 17) {
    std::string out;
    if (point <= 0) {
      out = "0." + std::string(size_t(-point), '0') + digits;
    } else if (size_t(point) >= digits.size()) {
      out = digits + std::string(size_t(point) - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exp10 < 0 ? "e-" : "e+";
  out += std::to_string(exp10 < 0 ? -exp10 : exp10);
  return sign + out;
}

}  // namespace

// Not in the file's own namespace: TreeText holds one.
class Renderer {
 public:
  explicit Renderer(const RenderOptions& options) : options_(options) {}

  // Appends the text of N as a renderer of its own would write it: the
  // layout starts afresh, and only the room and work stacks carry over.
  void renderAppend(const PNode& n) {
    pass_ = newPass();
    start_ = used_;
    indent_ = lineLen_ = col_ = 0;
    pendingNL_ = pendingWS_ = -1;
    comments_.clear();
    chains_.clear();  // keyed by nodes, which an arena may make again
    if (n) gsub(n.get());
  }

  std::string run(const PNode& n) {
    renderAppend(n);
    buf_.resize(used_);
    // A small text (`$` of a node, kept by the generator) should not hold
    // the room it grew with; a large one is not copied again.
    if (used_ < smallText) buf_.shrink_to_fit();
    return std::move(buf_);
  }

  std::string_view text() const { return std::string_view(buf_.data(), used_); }
  void erase(size_t from, size_t count) {
    std::memmove(buf_.data() + from, buf_.data() + from + count, used_ - from - count);
    used_ -= count;
  }
  // The room stays, its pages already touched.
  void clear() { used_ = 0; }
  // Hands the text over and writes on in ROOM, whatever it held. The room
  // is made writable as it is written, by whoever renders next, rather
  // than all at once here.
  std::string swapText(std::string room) {
    buf_.resize(used_);
    std::swap(buf_, room);
    buf_.clear();
    used_ = 0;
    return room;
  }
  void appendRaw(std::string_view text) { append(text); }

 private:
  RenderOptions options_;
  // The text so far is buf_'s first used_ bytes; the rest is room to write
  // into without a check per byte.
  std::string buf_;
  size_t used_ = 0;
  size_t start_ = 0;  // where the text of the tree being rendered starts
  static constexpr size_t smallText = size_t(1) << 16;
  int64_t indent_ = 0;
  int64_t lineLen_ = 0;
  int64_t col_ = 0;
  int64_t pendingNL_ = -1;
  int64_t pendingWS_ = -1;
  std::vector<const TNode*> comments_;
  // Names this rendering's memo in the nodes; every rendering has its own,
  // since a tree may change between two.
  uint64_t pass_ = 0;
  // Renderings run on several threads at once, and each takes its passes
  // from a block of its own thread's: one count shared by all, taken at
  // every rendering, had the threads wait on one another for it.
  static inline std::atomic<uint64_t> passes{0};
  static constexpr uint64_t passBlock = 4096;
  static uint64_t newPass() {
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end) {
      next = passes.fetch_add(passBlock, std::memory_order_relaxed) + 1;
      end = next + passBlock;
    }
    return next++;
  }

  // Work stacks kept between calls, so that no call allocates its own.
  // The ones that nested calls share are used above a base index.
  struct Visit {
    const TNode* node;
    bool expanded;
  };
  std::vector<Visit> visits_;
  struct Level {
    const TNode* node;
    int64_t start;   // the column where this infix expression begins
    bool parenLeft;  // its left operand is put between parentheses
  };
  std::vector<Level> levels_;
  std::vector<const TNode*> warmQueue_;
  // The levels of the long left-nested chains written so far, by their top
  // node (see ginfix).
  static constexpr size_t longChain = 256;
  std::unordered_map<const TNode*, std::vector<const TNode*>> chains_;

  // ---- output ----

  char* room(size_t n) {
    if (buf_.size() - used_ < n) grow(n);
    return buf_.data() + used_;
  }
  // The room grows a little at a time, so that what is zeroed and resident
  // stays close to what is written. Its capacity doubles, and grows eight
  // times over once past a megabyte: a large text is then copied to new
  // pages (each one a page fault) twice in all rather than at every
  // doubling, while pages reserved beyond its end are never touched.
  [[gnu::noinline, gnu::cold]] void grow(size_t n) {
    const size_t want = used_ + std::max(n, std::clamp(used_, size_t(64), size_t(1) << 16));
    const size_t capacity = buf_.capacity();
    if (want > capacity && used_ + n <= capacity) {
      // Room handed back (see swapText) is used up before it grows.
      buf_.resize(capacity);
      return;
    }
    if (want > capacity) {
      buf_.reserve(std::max(want, capacity >= (size_t(1) << 20) ? capacity * 8 : capacity * 2));
    }
    buf_.resize(want);
  }
  [[gnu::always_inline]] void append(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }
  // The text of a std::string: its buffer holds at least 16 bytes (the
  // string's own when short, else at least size + 1), so a short text is
  // copied 16 bytes at once, past its end into the room.
  [[gnu::always_inline]] void appendText(const std::string& s) {
    if (s.size() <= 16) {
      std::memcpy(room(16), s.data(), 16);
      used_ += s.size();
    } else {
      append(s);
    }
  }
  // Runs of blanks are short (indentation, a pending blank), so they are
  // written a block at a time into the room, past their end if need be.
  static constexpr size_t blankBlock = 32;
  void appendBlanks(size_t n) {
    char* p = room(n + blankBlock);
    for (size_t done = 0; done < n; done += blankBlock) std::memset(p + done, ' ', blankBlock);
    used_ += n;
  }
  void appendLineBreak(size_t blanks) {
    char* p = room(blanks + 1 + blankBlock);
    *p++ = '\n';
    for (size_t done = 0; done < blanks; done += blankBlock) std::memset(p + done, ' ', blankBlock);
    used_ += blanks + 1;
  }

  // ---- layout primitives ----

  [[gnu::noinline]] void flushPending() {
    if (pendingNL_ >= 0) {
      appendLineBreak(size_t(pendingNL_));
      lineLen_ = col_ = pendingNL_;
      pendingNL_ = -1;
      pendingWS_ = -1;
    } else if (pendingWS_ > 0) {
      if (pendingWS_ == 1) {
        *room(1) = ' ';
        ++used_;
      } else {
        appendBlanks(size_t(pendingWS_));
      }
      pendingWS_ = -1;
    }
  }

  // Counts N bytes just written as a token.
  void advance(size_t n) {
    col_ += int64_t(n);
    lineLen_ += int64_t(n);
  }

  // Inlined everywhere: most tokens are constants of a byte or two.
  [[gnu::always_inline]] void put(std::string_view s) {
    if (pendingNL_ >= 0 || pendingWS_ > 0) flushPending();
    append(s);
    advance(s.size());
  }
  // An identifier's text; none prints as nothing (but still flushes).
  [[gnu::always_inline]] void putIdent(PIdent id) {
    if (pendingNL_ >= 0 || pendingWS_ > 0) flushPending();
    if (!id) return;
    appendText(id->s);
    advance(id->s.size());
  }

  // Blanks are only counted here; the next token writes them, a line break
  // swallows them.
  void putSpaces(int64_t n) {
    pendingWS_ = n;
    col_ += n;
    lineLen_ += n;
  }
  void putSpace() { putSpaces(1); }

  void putNL(int64_t ind) {
    if (pendingNL_ >= 0) {
      appendLineBreak(size_t(pendingNL_));
    } else {
      appendLineBreak(0);
      col_ = 0;
    }
    pendingNL_ = ind;
    lineLen_ = ind;
    pendingWS_ = -1;
  }
  void putNL() { putNL(indent_); }

  void optNL(int64_t ind) {
    pendingNL_ = ind;
    lineLen_ = ind;
    col_ = ind;
  }
  void optNL() { optNL(indent_); }

  void indentNL() {
    indent_ += indentWidth;
    optNL();
  }

  void dedent() {
    indent_ -= indentWidth;
    if (pendingNL_ > indentWidth) {
      pendingNL_ -= indentWidth;
      lineLen_ -= indentWidth;
    }
  }

  // ---- comments ----

  void pushComment(const TNode* n) {
    if (hasComment(n)) comments_.push_back(n);
  }

  void gcoms() {
    if (comments_.empty()) return;
    for (const TNode* n : comments_) gcom(n->comment());
    comments_.clear();
  }

  // Only lines that end in a line break count: a one-line comment always fits.
  static int64_t maxLineLength(std::string_view s) {
    int64_t best = 0;
    int64_t cur = 0;
    for (char c : s) {
      if (c == '\n') {
        best = std::max(best, cur);
        cur = 0;
      } else {
        ++cur;
      }
    }
    return best;
  }

  void gcom(std::string_view text) {
    if (pendingNL_ < 0 && used_ > start_ && buf_[used_ - 1] != ' ') putSpace();
    bool padded = false;
    if (pendingNL_ < 0 && used_ > start_ && col_ < commentColumn &&
        maxLineLength(text) + commentColumn <= maxLineLen) {
      putSpaces(commentColumn - col_);
      padded = true;
    }
    // Continuation lines of a padded comment start one column left of the
    // counted column, as the Nim renderer has it; after a pending line break
    // they start at the indentation, even when the break goes elsewhere.
    int64_t ind = pendingNL_ >= 0 ? indent_ : padded ? lineLen_ - 1 : lineLen_;
    while (true) {
      size_t nl = text.find('\n');
      // "## " and the line are one token: only the first put flushes.
      put("## ");
      put(text.substr(0, nl));
      if (nl == std::string_view::npos) break;
      optNL(ind);
      text.remove_prefix(nl + 1);
    }
    optNL();
  }

  // Whether the node or a node below it carries a comment. Walked with a
  // stack of its own: an element may hold a chain of any length.
  bool holdsComment(const TNode* root) {
    // A leaf holds only what it carries: no walk, and no memo to keep.
    if (isPayloadKind(root->kind())) return hasComment(root);
    const int8_t known = root->memoHoldsComment(pass_);
    if (known >= 0) return known == 1;
    visits_.clear();
    visits_.push_back({root, false});
    while (!visits_.empty()) {
      Visit& v = visits_.back();
      const TNode* n = v.node;
      if (n->memoHoldsComment(pass_) >= 0) {
        visits_.pop_back();
        continue;
      }
      const bool sons = !isPayloadKind(n->kind());
      if (!v.expanded && !hasComment(n) && sons) {
        v.expanded = true;
        for (const PNode& s : sonsOf(n)) {
          if (s) visits_.push_back({s.get(), false});
        }
        continue;
      }
      bool result = hasComment(n);
      if (!result && sons) {
        for (const PNode& s : sonsOf(n)) {
          if (s && s->memoHoldsComment(pass_) == 1) {
            result = true;
            break;
          }
        }
      }
      n->memoHoldsComment(pass_) = result ? 1 : 0;
      visits_.pop_back();
    }
    return root->memoHoldsComment(pass_) == 1;
  }

  // ---- lengths used for breaking ----
  //
  // Every use of a length compares a sum of lengths with the line's, so any
  // length past a line acts alike: lengths are kept up to longLen, and a sum
  // stops once it gets there. A length asked for with a smaller LIMIT may
  // stop short of its value at LIMIT or more; that one is returned but not
  // kept. This keeps a left-nested chain of any length (the union of every
  // type) off the stack: an infix adds its operator and right operand
  // first, so the chain's length is known a few levels down.

  // SUM plus the length of N, or as much of it as reaches LIMIT.
  int64_t add(int64_t sum, int64_t limit, const TNode* n) {
    return sum < limit ? sum + lsub(n, limit - sum) : sum;
  }

  // SUM plus the lengths of S[from, to) and SEP between each two.
  int64_t addList(int64_t sum, int64_t limit, const SonList& s, size_t from, size_t to,
                  int64_t sep) {
    for (size_t i = from; i < to && i < s.size() && sum < limit; ++i) {
      if (i > from) sum += sep;
      sum = add(sum, limit, s[i].get());
    }
    return sum;
  }
  int64_t addSons(int64_t sum, int64_t limit, const SonList& s) {
    return addList(sum, limit, s, 0, s.size(), 0);
  }
  int64_t addComma(int64_t sum, int64_t limit, const SonList& s, size_t from = 0) {
    return addList(sum, limit, s, from, s.size(), 2);
  }

  int64_t lsub(const TNode* n, int64_t limit = longLen) {
    // An identifier's length is its text's, known at once.
    if (n->kind() == nkIdent && !hasComment(n)) return std::min(int64_t(identText(n).size()), longLen);
    const int32_t known = n->memoLength(pass_);
    if (known >= 0) return known;
    int64_t length = std::min(lsubNode(n, limit), longLen);
    // Below LIMIT the sum ran to its end; at longLen it is past a line
    // either way.
    if (length < limit || length == longLen) n->memoLength(pass_) = int32_t(length);
    return length;
  }

  int64_t lsubNode(const TNode* n, int64_t limit) {
    if (hasComment(n)) return longLen;
    const TNodeKind kind = n->kind();
    if (kind == nkIdent) return int64_t(identText(n).size());
    if (isPayloadKind(kind)) {
      if (kind == nkTripleStrLit && n->strVal().find('\n') != std::string::npos) return longLen;
      return literalLength(n);
    }
    const SonList& s = sonsOf(n);
    const size_t len = s.size();
    switch (kind) {
      case nkEmpty: return 0;
      case nkIdent: case nkIntLit: case nkInt64Lit: case nkFloat32Lit: case nkFloat64Lit:
      case nkStrLit: case nkTripleStrLit:
        return 0;  // payload kinds, measured above
      case nkCall: case nkBracketExpr: case nkObjConstr:
        if (s.empty()) return 2;
        return addComma(add(2, limit, s[0].get()), limit, s, 1);
      case nkBracket: return addComma(2, limit, s);
      case nkTupleTy: return addComma(7, limit, s);
      case nkDotExpr: return addSons(1, limit, s);
      case nkIdentDefs: {
        if (len < 2) return addComma(0, limit, s);
        int64_t r = addList(0, limit, s, 0, len - 2, 2);
        if (s[len - 2]->kind() != nkEmpty) r = add(r + 2, limit, s[len - 2].get());
        if (s[len - 1]->kind() != nkEmpty) r = add(r + 3, limit, s[len - 1].get());
        return r;
      }
      case nkInfix:
        if (len == 3) {
          // The left operand last: in a left-nested chain it is the rest of
          // the chain.
          return add(add(add(2, limit, s[0].get()), limit, s[2].get()), limit, s[1].get());
        }
        return addSons(2, limit, s);
      case nkExprColonExpr: return addSons(2, limit, s);
      case nkAsgn: return addSons(3, limit, s);
      case nkPrefix: return addSons(len >= 2 && isInfix(s[1].get()) ? 3 : 1, limit, s);
      case nkPostfix: return addSons(0, limit, s);
      case nkPragmaExpr: return addSons(0, limit, s);
      case nkPragma: return addComma(4, limit, s);
      case nkAccQuoted: return addSons(2, limit, s);
      case nkRefTy: case nkVarTy: return addSons(4, limit, s);
      case nkDistinctTy: return addSons(9, limit, s);
      case nkTypeDef: return addSons(3, limit, s);
      case nkEnumTy: return addComma(5, limit, s, 1);
      case nkDiscardStmt: return addSons(8, limit, s);
      case nkCommentStmt: return int64_t(n->comment().size());
      case nkOfBranch:
        if (s.empty()) return 5;
        return add(addList(5, limit, s, 0, len - 1, 2), limit, s.back().get());
      case nkElifBranch: return addSons(7, limit, s);
      case nkGenericParams: return addComma(2, limit, s);
      case nkFormalParams: {
        int64_t r = addComma(2, limit, s, 1);
        if (!s.empty() && s[0]->kind() != nkEmpty) r = add(r + 2, limit, s[0].get());
        return r;
      }
      case nkObjectTy: return 7;
      case nkStmtList: case nkIfStmt: case nkCaseStmt: case nkRecCase: case nkRecList:
      case nkProcDef: case nkTypeSection: case nkImportStmt:
        return longLen;
    }
    return longLen;
  }

  // ---- tokens ----

  // The text of an integer literal, without its suffix; fits in 20 bytes.
  static std::string_view intText(int64_t v, char (&buf)[24]) {
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string_view(buf, size_t(end - buf));
  }

  int64_t literalLength(const TNode* n) {
    char buf[24];
    switch (n->kind()) {
      case nkIntLit: return int64_t(intText(n->intVal(), buf).size());
      case nkInt64Lit: return int64_t(intText(n->intVal(), buf).size()) + 4;
      case nkFloat32Lit: return int64_t(floatLitText(n->floatVal(), true).size()) + 4;
      case nkFloat64Lit: return int64_t(floatLitText(n->floatVal(), false).size()) + 4;
      case nkStrLit: return int64_t(strLitLength(n->strVal()));
      case nkTripleStrLit: return int64_t(n->strVal().size()) + 6;
      default: return 0;
    }
  }

  void putLiteral(const TNode* n) {
    char buf[24];
    switch (n->kind()) {
      case nkIntLit: put(intText(n->intVal(), buf)); break;
      case nkInt64Lit:
        put(intText(n->intVal(), buf));
        put("'i64");
        break;
      case nkFloat32Lit:
        put(floatLitText(n->floatVal(), true));
        put("'f32");
        break;
      case nkFloat64Lit:
        put(floatLitText(n->floatVal(), false));
        put("'f64");
        break;
      case nkStrLit: {
        const std::string& s = n->strVal();
        flushPending();
        char* start = room(s.size() * 4 + 2);
        const size_t written = size_t(writeStrLit(start, s, options_.crAsBackslashR) - start);
        used_ += written;
        advance(written);
        break;
      }
      case nkTripleStrLit:
        put("\"\"\"");
        put(n->strVal());
        put("\"\"\"");
        break;
      default: break;
    }
  }

  std::string floatLitText(double v, bool single) const {
    return options_.shortestFloats ? shortestFloatText(v) : floatText(v, single);
  }

  // An operator-like identifier as a callee or constructor type is written
  // back-quoted, so that the text reads back as a call.
  void gcallee(const TNode* n) {
    if (n->kind() == nkIdent) {
      std::string_view text = identText(n);
      if (!text.empty() && isOperatorChar(text[0])) {
        put("`");
        put(text);
        put("`");
        return;
      }
    }
    gsub(n);
  }

  // ---- lists ----

  // Elements [from, to) separated by SEP and a blank; an element goes to a
  // continuation line when it does not fit.
  void glist(const SonList& s, size_t from, size_t to, std::string_view sep) {
    int64_t ind = lineLen_;
    if (ind > 40) ind = indent_ + 4;
    for (size_t i = from; i < to && i < s.size(); ++i) {
      const TNode* x = s[i].get();
      bool last = i + 1 >= to || i + 1 >= s.size();
      int64_t len = lsub(x) + (last ? 0 : 1);
      if (lineLen_ + len > maxLineLen && ind + len < maxLineLen) optNL(ind);
      gsub(x);
      if (!last) {
        put(sep);
        putSpace();
        // A comment inside an element ends the line after its separator.
        if (holdsComment(x)) {
          gcoms();
          optNL(ind);
        }
      }
    }
  }
  void gcomma(const SonList& s, size_t from = 0) { glist(s, from, s.size(), ","); }
  void gsemicolon(const SonList& s, size_t from = 0) { glist(s, from, s.size(), ";"); }

  // Statements, each on a line of its own at the current indentation.
  void gstmtList(const SonList& s) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (i % warmBatch == 0 && s.size() >= warmMinList) warm(s, i, std::min(s.size(), i + warmBatch));
      optNL();
      gsub(s[i].get());
      gcoms();
    }
  }

  // A body: statements on lines of their own, one level deeper.
  void gstmts(const TNode* n) {
    indentNL();
    if (n->kind() == nkStmtList) {
      gstmtList(sonsOf(n));
    } else {
      gsub(n);
      gcoms();
      optNL();
    }
    dedent();
  }

  // ---- warming ----

  // A long list (a module's procedures, its type section) is rendered in
  // batches whose subtrees are first brought into the cache breadth first,
  // many loads at a time; rendering depth first would wait for each node's
  // load in turn, as the nodes lie scattered in memory.
  static constexpr size_t warmMinList = 64;
  static constexpr size_t warmBatch = 64;
  static constexpr size_t warmBudget = size_t(1) << 14;  // nodes per batch

  static void prefetch(const void* p) { __builtin_prefetch(p); }
  static void prefetchRange(const void* p, size_t n) {
    prefetch(p);
    prefetch(static_cast<const char*>(p) + n - 1);
  }

  void warm(const SonList& s, size_t from, size_t to) {
    size_t roots = 0;
    for (size_t i = from; i < to; ++i) roots = addWarmRoot(roots, s[i].get());
    warmQueued(roots);
  }

  // Levels [from, to) of a left-nested infix chain, NODE(k) being level k:
  // each level's node, operator and right operand, not its left operand
  // (the next level). The nodes' addresses are known, so their loads, and
  // then those of their sons, all go out at once.
  template <typename NodeAt>
  void warmChain(size_t from, size_t to, NodeAt node) {
    for (size_t k = from; k < to; ++k) prefetchNode(node(k));
    for (size_t k = from; k < to; ++k) {
      const SonList& sons = sonsOf(node(k));
      if (!sons.empty()) prefetchRange(sons.begin(), sons.size() * sizeof(PNode));
    }
    size_t roots = 0;
    for (size_t k = from; k < to; ++k) {
      const SonList& sons = sonsOf(node(k));
      if (sons.size() != 3) continue;
      roots = addWarmRoot(roots, sons[0].get());
      roots = addWarmRoot(roots, sons[2].get());
    }
    warmQueued(roots);
  }

  // The fields a rendering reads lie in the node's first 28 bytes.
  static void prefetchNode(const TNode* n) {
    prefetch(n);
    prefetch(reinterpret_cast<const char*>(n) + 27);
  }

  size_t addWarmRoot(size_t at, const TNode* n) {
    if (!n) return at;
    if (at == warmQueue_.size()) warmQueue_.resize(std::max<size_t>(64, at * 2));
    warmQueue_[at] = n;
    return at + 1;
  }

  // Breadth first below the first ROOTS nodes of warmQueue_, whose size is
  // only ever grown.
  void warmQueued(size_t roots) {
    constexpr size_t nodesAhead = 48;  // the node itself
    constexpr size_t partsAhead = 24;  // what it points to: sons, texts
    std::vector<const TNode*>& q = warmQueue_;
    size_t tail = roots;
    for (size_t i = 0; i < tail && i < warmBudget; ++i) {
      if (i + nodesAhead < tail) prefetchNode(q[i + nodesAhead]);
      if (i + partsAhead < tail) {
        const TNode* n = q[i + partsAhead];
        if (!isPayloadKind(n->kind())) {
          const SonList& sons = sonsOf(n);
          if (!sons.empty()) prefetchRange(sons.begin(), sons.size() * sizeof(PNode));
        } else if (n->kind() == nkIdent && n->identUnchecked()) {
          prefetch(&n->identUnchecked()->s);
        }
        if (hasComment(n)) prefetch(&n->comment());
      }
      const TNode* n = q[i];
      if (hasComment(n)) prefetch(n->comment().data());
      if (isPayloadKind(n->kind())) continue;
      const SonList& sons = sonsOf(n);
      if (q.size() < tail + sons.size()) q.resize(std::max(q.size() * 2, tail + sons.size()));
      const TNode** out = q.data() + tail;
      for (const PNode& c : sons) {
        *out = c.get();
        out += c ? 1 : 0;
      }
      tail = size_t(out - q.data());
    }
  }

  // ---- infix chains ----

  void ginfix(const TNode* top) {
    // Walk the left spine so that long left-nested chains ("and" tests,
    // unions) do not recurse. Nested calls use levels_ above these entries.
    const size_t base = levels_.size();
    // The chain's levels as an earlier walk down found them (a module's
    // union is written twice), if it is a long one: a guide for warming
    // ahead of this walk, which follows the nodes anyway.
    const auto known = chains_.find(top);
    const std::vector<const TNode*>* guide = known == chains_.end() ? nullptr : &known->second;
    const TNode* cur = top;
    while (true) {
      const size_t depth = levels_.size() - base;
      if (guide && depth % warmBatch == 0 && depth < guide->size()) {
        warmChain(depth, std::min(guide->size(), depth + warmBatch),
                  [guide](size_t k) { return (*guide)[k]; });
      }
      const TNode* n = cur;
      pushComment(n);
      const TNode* left = sonsOf(n)[1].get();
      bool descend = isInfix(left);
      bool paren = descend && precedence(opText(left)) < precedence(opText(n));
      levels_.push_back(Level{cur, lineLen_, paren});
      if (paren) put("(");
      if (!descend) break;
      cur = left;
    }
    gsub(sonsOf(levels_.back().node)[1].get());
    const size_t end = levels_.size();
    const bool longOne = end - base >= longChain;
    if (longOne && !guide) {
      std::vector<const TNode*>& levels = chains_[top];
      for (size_t i = base; i < end; ++i) levels.push_back(levels_[i].node);
    }
    for (size_t i = end; i-- > base;) {
      if (longOne && (end - 1 - i) % warmBatch == 0) {
        warmChain(i + 1 - std::min(warmBatch, i + 1 - base), i + 1,
                  [this](size_t k) { return levels_[k].node; });
      }
      const TNode* n = levels_[i].node;
      const SonList& s = sonsOf(n);
      const TNode* op = s[0].get();
      const TNode* left = s[1].get();
      const TNode* right = s[2].get();
      putSpace();
      gsub(op);
      if (levels_[i].start + lsub(left) + lsub(right) + lsub(op) + 2 > maxLineLen) {
        optNL(indent_ + 4);
      } else {
        putSpace();
      }
      if (isInfix(right) && precedence(opText(right)) <= precedence(opText(n))) {
        put("(");
        gsub(right);
        put(")");
      } else {
        gsub(right);
      }
      if (i > base && levels_[i - 1].parenLeft) put(")");
    }
    levels_.resize(base);
  }

  // ---- nodes ----

  void gsub(const TNode* n);
};


void Renderer::gsub(const TNode* n) {
  if (!n) return;
  const TNodeKind kind = n->kind();
  // The most common kind first: identifiers are nearly half of all nodes.
  if (kind == nkIdent) {
    pushComment(n);
    putIdent(n->identUnchecked());
    return;
  }
  if (kind == nkInfix && isInfix(n)) {
    ginfix(n);
    return;
  }
  pushComment(n);
  if (kind == nkCommentStmt) {
    // A comment statement prints the pending comments, its own last, where
    // it stands.
    gcoms();
    return;
  }
  if (isPayloadKind(kind)) {
    putLiteral(n);
    return;
  }
  const SonList& s = sonsOf(n);
  const size_t len = s.size();
  // A son that is not there prints as nothing, as an empty node does.
  auto son = [&](size_t i) -> const TNode* { return i < len ? s[i].get() : nullptr; };
  auto nonEmpty = [&](size_t i) { return i < len && s[i]->kind() != nkEmpty; };
  switch (kind) {
    case nkEmpty:
      break;
    case nkIdent: case nkIntLit: case nkInt64Lit: case nkFloat32Lit: case nkFloat64Lit:
    case nkStrLit: case nkTripleStrLit:
      break;  // payload kinds, handled above
    case nkCall:
    case nkObjConstr:
      if (len > 0) gcallee(s[0].get());
      put("(");
      gcomma(s, 1);
      put(")");
      break;
    case nkInfix:  // not a well-formed infix: its sons one after another
      for (const PNode& x : s) gsub(x.get());
      break;
    case nkPrefix:
      gsub(son(0));
      if (len > 1 && isInfix(s[1].get())) {
        put("(");
        gsub(s[1].get());
        put(")");
      } else {
        gsub(son(1));
      }
      break;
    case nkPostfix:
      gsub(son(1));
      gsub(son(0));
      break;
    case nkExprColonExpr:
      gsub(son(0));
      put(":");
      putSpace();
      gsub(son(1));
      break;
    case nkIdentDefs:
      if (len < 2) {
        gcomma(s);
        break;
      }
      glist(s, 0, len - 2, ",");
      if (s[len - 2]->kind() != nkEmpty) {
        put(":");
        putSpace();
        gsub(s[len - 2].get());
      }
      if (s[len - 1]->kind() != nkEmpty) {
        putSpace();
        put("=");
        putSpace();
        gsub(s[len - 1].get());
      }
      break;
    case nkBracket:
      put("[");
      gcomma(s);
      put("]");
      break;
    case nkBracketExpr:
      gsub(son(0));
      put("[");
      gcomma(s, 1);
      put("]");
      break;
    case nkPragmaExpr:
      gsub(son(0));
      gsub(son(1));
      break;
    case nkDotExpr:
      gsub(son(0));
      put(".");
      gsub(son(1));
      break;
    case nkAccQuoted:
      put("`");
      for (const PNode& x : s) gsub(x.get());
      put("`");
      break;
    case nkAsgn:
      gsub(son(0));
      putSpace();
      put("=");
      putSpace();
      gsub(son(1));
      break;
    case nkGenericParams:
      put("[");
      gsemicolon(s);
      put("]");
      break;
    case nkFormalParams:
      put("(");
      gsemicolon(s, 1);
      put(")");
      if (nonEmpty(0)) {
        put(":");
        putSpace();
        gsub(s[0].get());
      }
      break;
    case nkProcDef:
      put("proc");
      putSpace();
      gsub(son(0));
      gsub(son(1));
      gsub(son(2));
      gsub(son(3));
      gsub(son(4));
      if (nonEmpty(6)) {
        putSpace();
        put("=");
        putSpace();
        indentNL();
        gcoms();
        if (s[6]->kind() == nkStmtList) {
          gstmtList(sonsOf(s[6].get()));
        } else {
          gsub(s[6].get());
          gcoms();
          optNL();
        }
        dedent();
        putNL();
      }
      break;
    case nkOfBranch:
      put("of");
      putSpace();
      if (len > 0) glist(s, 0, len - 1, ",");
      put(":");
      putSpace();
      if (len > 0) gstmts(s[len - 1].get());
      break;
    case nkElifBranch:
      put("elif");
      putSpace();
      gsub(son(0));
      put(":");
      putSpace();
      gcoms();
      if (len > 1) gstmts(s[1].get());
      break;
    case nkPragma:
      putSpace();
      put("{.");
      gcomma(s);
      put(".}");
      break;
    case nkIfStmt:
      for (size_t i = 0; i < len; ++i) {
        if (i == 0 && s[0]->kind() == nkElifBranch) {
          // The first branch is written as "if" from its sons; its own doc
          // comment is never pushed, so never printed.
          const SonList& b = sonsOf(s[0].get());
          put("if");
          putSpace();
          if (!b.empty()) gsub(b[0].get());
          put(":");
          putSpace();
          gcoms();
          if (b.size() > 1) gstmts(b[1].get());
        } else {
          optNL();
          gsub(s[i].get());
        }
      }
      break;
    case nkCaseStmt:
    case nkRecCase:
      put("case");
      putSpace();
      gsub(son(0));
      gcoms();
      for (size_t i = 1; i < len; ++i) {
        optNL();
        gsub(s[i].get());
      }
      break;
    case nkTypeSection:
      if (len == 0) break;  // an empty section prints nothing, not even "type"
      put("type");
      gcoms();
      indentNL();
      gstmtList(s);
      dedent();
      break;
    case nkTypeDef:
      // The generic parameters go between the name and its pragma.
      if (len > 0 && s[0]->kind() == nkPragmaExpr && sonsOf(s[0].get()).size() == 2) {
        const SonList& p = sonsOf(s[0].get());
        pushComment(s[0].get());
        gsub(p[0].get());
        gsub(son(1));
        gsub(p[1].get());
      } else {
        gsub(son(0));
        gsub(son(1));
      }
      if (nonEmpty(2)) {
        putSpace();
        put("=");
        putSpace();
        gsub(s[2].get());
      }
      gcoms();
      break;
    case nkDiscardStmt:
      put("discard");
      if (nonEmpty(0)) {
        putSpace();
        gsub(s[0].get());
      }
      break;
    case nkStmtList:
      gstmtList(s);
      break;
    case nkImportStmt:
      put("import");
      putSpace();
      indentNL();
      gcomma(s);
      dedent();
      putNL();
      break;
    case nkCommentStmt:
      break;  // printed above
    case nkObjectTy:
      put("object");
      putSpace();
      gsub(son(0));
      gsub(son(1));
      gcoms();
      gsub(son(2));
      break;
    case nkTupleTy:
      put("tuple[");
      gcomma(s);
      put("]");
      break;
    case nkRecList:
      indentNL();
      gstmtList(s);
      dedent();
      putNL();
      break;
    case nkRefTy:
    case nkVarTy:
    case nkDistinctTy:
      put(kind == nkRefTy ? "ref" : kind == nkVarTy ? "var" : "distinct");
      putSpace();
      gsub(son(0));
      break;
    case nkEnumTy:
      put("enum");
      putSpace();
      gsub(son(0));
      gcoms();
      indentNL();
      gcomma(s, 1);
      dedent();
      break;
  }
}

std::string renderTree(const PNode& node, const RenderOptions& options) {
  return Renderer(options).run(node);
}

std::string toString(const PNode& node) { return renderTree(node); }

TreeText::TreeText(const RenderOptions& options) : r_(std::make_unique<Renderer>(options)) {}
TreeText::~TreeText() = default;
void TreeText::render(const PNode& node) { r_->renderAppend(node); }
std::string_view TreeText::view() const { return r_->text(); }
void TreeText::erase(size_t from, size_t count) { r_->erase(from, count); }
void TreeText::clear() { r_->clear(); }
std::string TreeText::swapText(std::string room) { return r_->swapText(std::move(room)); }
void TreeText::append(std::string_view text) { r_->appendRaw(text); }

std::string floatText(double value, bool single) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string s = formatG(16, value);
  // Sixteen digits do not always name the double; a literal that changes
  // its value on the way through the source would be wrong, so use 17 then.
  double back = single ? double(std::strtof(s.c_str(), nullptr)) : std::strtod(s.c_str(), nullptr);
  if (back != value) s = formatG(17, value);
  if (!holdsPointOrLetter(s)) s += ".0";
  return s;
}

}  // namespace tarnwick
