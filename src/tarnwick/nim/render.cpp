// The renderer: Nim source text laid out as the Nim 1.6.10 renderer lays out
// the trees the generator builds. The layout state and its quirks (blanks
// that are counted but never written, pending line breaks that produce lines
// of two blanks, comment columns) are kept on purpose: generated modules are
// compared byte for byte with what the Nim compiler itself prints.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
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
int precedence(const std::string& op) {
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

bool isInfix(const PNode& n) { return n->kind() == nkInfix && n->sons().size() == 3; }

const std::string& opText(const PNode& infix) {
  static const std::string none;
  const PNode& op = infix->sons()[0];
  return op->kind() == nkIdent && op->ident() ? op->ident()->s : none;
}

std::string strLitText(const std::string& s, bool crAsBackslashR) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case 7: out += "\\a"; break;
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 11: out += "\\v"; break;
      case 12: out += "\\f"; break;
      case 13: out += crAsBackslashR ? "\\r" : "\\c"; break;
      case 27: out += "\\e"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      default:
        if (c >= 32 && c != 127 && c < 128) {
          out += char(c);
        } else if (c >= 128) {
          out += char(c);
        } else {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        }
    }
  }
  out += '"';
  return out;
}

bool holdsPointOrLetter(const std::string& s) {
  for (char c : s) {
    if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

std::string formatG(int digits, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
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

class Renderer {
 public:
  explicit Renderer(const RenderOptions& options) : options_(options), pass_(++passes) {}

  std::string run(const PNode& n) {
    if (n) gsub(n);
    return std::move(buf_);
  }

 private:
  RenderOptions options_;
  std::string buf_;
  int64_t indent_ = 0;
  int64_t lineLen_ = 0;
  int64_t col_ = 0;
  int64_t pendingNL_ = -1;
  int64_t pendingWS_ = -1;
  std::vector<const TNode*> comments_;
  // Names this rendering's memo in the nodes; every rendering has its own,
  // since a tree may change between two.
  uint64_t pass_;
  static inline uint64_t passes = 0;

  // ---- layout primitives ----

  void flushPending() {
    if (pendingNL_ >= 0) {
      buf_ += '\n';
      buf_.append(size_t(pendingNL_), ' ');
      lineLen_ = col_ = pendingNL_;
      pendingNL_ = -1;
      pendingWS_ = -1;
    } else if (pendingWS_ > 0) {
      buf_.append(size_t(pendingWS_), ' ');
      pendingWS_ = -1;
    }
  }

  void put(std::string_view s) {
    flushPending();
    buf_ += s;
    col_ += int64_t(s.size());
    lineLen_ += int64_t(s.size());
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
      buf_ += '\n';
      buf_.append(size_t(pendingNL_), ' ');
    } else {
      buf_ += '\n';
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

  void pushComment(const PNode& n) {
    if (!n->comment().empty()) comments_.push_back(n.get());
  }

  void gcoms() {
    for (const TNode* n : comments_) gcom(n->comment());
    comments_.clear();
  }

  // Only lines that end in a line break count: a one-line comment always fits.
  static int64_t maxLineLength(const std::string& s) {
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

  void gcom(const std::string& text) {
    if (pendingNL_ < 0 && !buf_.empty() && buf_.back() != ' ') putSpace();
    bool padded = false;
    if (pendingNL_ < 0 && !buf_.empty() && col_ < commentColumn &&
        maxLineLength(text) + commentColumn <= maxLineLen) {
      putSpaces(commentColumn - col_);
      padded = true;
    }
    // Continuation lines of a padded comment start one column left of the
    // counted column, as the Nim renderer has it; after a pending line break
    // they start at the indentation, even when the break goes elsewhere.
    int64_t ind = pendingNL_ >= 0 ? indent_ : padded ? lineLen_ - 1 : lineLen_;
    std::string line = "## ";
    for (char c : text) {
      if (c == '\n') {
        put(line);
        line = "## ";
        optNL(ind);
      } else {
        line += c;
      }
    }
    put(line);
    optNL();
  }

  // Whether the node or a node below it carries a comment. Walked with a
  // stack of its own: an element may hold a chain of any length.
  bool holdsComment(const PNode& root) {
    struct Visit {
      const TNode* node;
      bool expanded;
    };
    std::vector<Visit> stack{{root.get(), false}};
    while (!stack.empty()) {
      Visit& v = stack.back();
      const TNode* n = v.node;
      if (n->memoHoldsComment(pass_) >= 0) {
        stack.pop_back();
        continue;
      }
      bool sons = hasSons(n->kind());
      if (!v.expanded && n->comment().empty() && sons) {
        v.expanded = true;
        for (const PNode& s : n->sons()) {
          if (s) stack.push_back({s.get(), false});
        }
        continue;
      }
      bool result = !n->comment().empty();
      if (!result && sons) {
        for (const PNode& s : n->sons()) {
          if (s && s->memoHoldsComment(pass_) == 1) {
            result = true;
            break;
          }
        }
      }
      n->memoHoldsComment(pass_) = result ? 1 : 0;
      stack.pop_back();
    }
    return root->memoHoldsComment(pass_) == 1;
  }

  // ---- lengths used for breaking ----

  int64_t lsons(const PNode& n, size_t from = 0) {
    int64_t sum = 0;
    const auto& s = n->sons();
    for (size_t i = from; i < s.size(); ++i) sum += lsub(s[i]);
    return sum;
  }

  int64_t lcomma(const PNode& n, size_t from, size_t to) {
    int64_t sum = 0;
    const auto& s = n->sons();
    for (size_t i = from; i < to && i < s.size(); ++i) {
      sum += lsub(s[i]);
      if (i > from) sum += 2;
    }
    return sum;
  }
  int64_t lcomma(const PNode& n, size_t from) { return lcomma(n, from, n->sons().size()); }

  // Lengths past what an int32 holds are kept as its largest value: every
  // use compares a sum of lengths with the line's, so any length past a
  // line acts alike.
  static int32_t memoOf(int64_t length) {
    return length > INT32_MAX ? INT32_MAX : int32_t(length);
  }

  int64_t lsub(const PNode& n) {
    const int32_t known = n->memoLength(pass_);
    if (known >= 0) return known;
    if (n->kind() == nkInfix) {
      // Left-nested chains are walked, not recursed, so that a chain of any
      // length stays off the stack.
      std::vector<const PNode*> spine{&n};
      while (true) {
        const PNode& cur = *spine.back();
        if (cur->comment().empty() && isInfix(cur) && isInfix(cur->sons()[1]) &&
            cur->sons()[1]->memoLength(pass_) < 0) {
          spine.push_back(&cur->sons()[1]);
        } else {
          break;
        }
      }
      for (size_t i = spine.size(); i-- > 0;) {
        const int32_t length = memoOf(lsubNode(*spine[i]));
        (*spine[i])->memoLength(pass_) = length;
      }
      return n->memoLength(pass_);
    }
    const int32_t length = memoOf(lsubNode(n));
    n->memoLength(pass_) = length;
    return length;
  }

  int64_t lsubNode(const PNode& n) {
    if (!n->comment().empty()) return longLen;
    switch (n->kind()) {
      case nkEmpty: return 0;
      case nkIdent: return n->ident() ? int64_t(n->ident()->s.size()) : 0;
      case nkIntLit: case nkInt64Lit: case nkFloat32Lit: case nkFloat64Lit: case nkStrLit:
        return int64_t(literalText(n).size());
      case nkTripleStrLit:
        if (n->strVal().find('\n') != std::string::npos) return longLen;
        return int64_t(n->strVal().size()) + 6;
      case nkCall: case nkBracketExpr: case nkObjConstr:
        if (n->sons().empty()) return 2;
        return lsub(n->sons()[0]) + lcomma(n, 1) + 2;
      case nkBracket: return lcomma(n, 0) + 2;
      case nkTupleTy: return lcomma(n, 0) + 7;
      case nkDotExpr: return lsons(n) + 1;
      case nkIdentDefs: {
        const auto& s = n->sons();
        if (s.size() < 2) return lcomma(n, 0);
        int64_t r = lcomma(n, 0, s.size() - 2);
        if (s[s.size() - 2]->kind() != nkEmpty) r += lsub(s[s.size() - 2]) + 2;
        if (s[s.size() - 1]->kind() != nkEmpty) r += lsub(s[s.size() - 1]) + 3;
        return r;
      }
      case nkExprColonExpr: case nkInfix: return lsons(n) + 2;
      case nkAsgn: return lsons(n) + 3;
      case nkPrefix: {
        int64_t r = lsons(n) + 1;
        if (n->sons().size() >= 2 && isInfix(n->sons()[1])) r += 2;
        return r;
      }
      case nkPostfix: return lsons(n);
      case nkPragmaExpr: return lsons(n);
      case nkPragma: return lcomma(n, 0) + 4;
      case nkAccQuoted: return lsons(n) + 2;
      case nkRefTy: case nkVarTy: return lsons(n) + 4;
      case nkDistinctTy: return lsons(n) + 9;
      case nkTypeDef: return lsons(n) + 3;
      case nkEnumTy: return lcomma(n, 1) + 5;
      case nkDiscardStmt: return lsons(n) + 8;
      case nkCommentStmt: return int64_t(n->comment().size());
      case nkOfBranch: {
        const auto& s = n->sons();
        if (s.empty()) return 5;
        return lcomma(n, 0, s.size() - 1) + lsub(s.back()) + 5;
      }
      case nkElifBranch: return lsons(n) + 7;
      case nkGenericParams: return lcomma(n, 0) + 2;
      case nkFormalParams: {
        int64_t r = lcomma(n, 1) + 2;
        if (!n->sons().empty() && n->sons()[0]->kind() != nkEmpty) r += lsub(n->sons()[0]) + 2;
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

  std::string literalText(const PNode& n) {
    switch (n->kind()) {
      case nkIntLit: return std::to_string(n->intVal());
      case nkInt64Lit: return std::to_string(n->intVal()) + "'i64";
      case nkFloat32Lit: return floatLitText(n->floatVal(), true) + "'f32";
      case nkFloat64Lit: return floatLitText(n->floatVal(), false) + "'f64";
      case nkStrLit: return strLitText(n->strVal(), options_.crAsBackslashR);
      case nkTripleStrLit: return "\"\"\"" + n->strVal() + "\"\"\"";
      default: return {};
    }
  }

  std::string floatLitText(double v, bool single) const {
    return options_.shortestFloats ? shortestFloatText(v) : floatText(v, single);
  }

  void putIdentOf(const PNode& n) {
    put(n->ident() ? std::string_view(n->ident()->s) : std::string_view());
  }

  // An operator-like identifier as a callee or constructor type is written
  // back-quoted, so that the text reads back as a call.
  void gcallee(const PNode& n) {
    if (n->kind() == nkIdent && n->ident() && !n->ident()->s.empty() &&
        isOperatorChar(n->ident()->s[0])) {
      put("`" + n->ident()->s + "`");
      return;
    }
    gsub(n);
  }

  // ---- lists ----

  // Elements [from, to) separated by SEP and a blank; an element goes to a
  // continuation line when it does not fit.
  void glist(const PNode& n, size_t from, size_t to, std::string_view sep) {
    const auto& s = n->sons();
    int64_t ind = lineLen_;
    if (ind > 40) ind = indent_ + 4;
    for (size_t i = from; i < to && i < s.size(); ++i) {
      bool last = i + 1 >= to || i + 1 >= s.size();
      int64_t len = lsub(s[i]) + (last ? 0 : 1);
      if (lineLen_ + len > maxLineLen && ind + len < maxLineLen) optNL(ind);
      gsub(s[i]);
      if (!last) {
        put(sep);
        putSpace();
        // A comment inside an element ends the line after its separator.
        if (holdsComment(s[i])) {
          gcoms();
          optNL(ind);
        }
      }
    }
  }
  void gcomma(const PNode& n, size_t from = 0) { glist(n, from, n->sons().size(), ","); }
  void gsemicolon(const PNode& n, size_t from = 0) { glist(n, from, n->sons().size(), ";"); }

  // A body: statements on lines of their own, one level deeper.
  void gstmts(const PNode& n) {
    indentNL();
    if (n->kind() == nkStmtList) {
      for (const PNode& s : n->sons()) {
        optNL();
        gsub(s);
        gcoms();
      }
    } else {
      gsub(n);
      gcoms();
      optNL();
    }
    dedent();
  }

  // ---- infix chains ----

  void ginfix(const PNode& top) {
    // Walk the left spine so that long left-nested chains ("and" tests,
    // unions) do not recurse.
    struct Level {
      const PNode* node;
      int64_t start;      // the column where this infix expression begins
      bool parenLeft;     // its left operand is put between parentheses
    };
    std::vector<Level> levels;
    const PNode* cur = &top;
    while (true) {
      const PNode& n = *cur;
      pushComment(n);
      const PNode& left = n->sons()[1];
      bool descend = isInfix(left);
      bool paren = descend && precedence(opText(left)) < precedence(opText(n));
      levels.push_back(Level{cur, lineLen_, paren});
      if (paren) put("(");
      if (!descend) break;
      cur = &left;
    }
    gsub((*levels.back().node)->sons()[1]);
    for (size_t i = levels.size(); i-- > 0;) {
      const PNode& n = *levels[i].node;
      const PNode& op = n->sons()[0];
      const PNode& left = n->sons()[1];
      const PNode& right = n->sons()[2];
      putSpace();
      gsub(op);
      if (levels[i].start + lsub(left) + lsub(right) + lsub(op) + 2 > maxLineLen) {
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
      if (i > 0 && levels[i - 1].parenLeft) put(")");
    }
  }

  // ---- nodes ----

  void gsub(const PNode& n);
};


void Renderer::gsub(const PNode& n) {
  if (!n) return;
  if (n->kind() == nkInfix && isInfix(n)) {
    ginfix(n);
    return;
  }
  const TNodeKind kind = n->kind();
  pushComment(n);
  if (kind == nkCommentStmt) {
    // A comment statement prints the pending comments, its own last, where
    // it stands.
    gcoms();
    return;
  }
  if (!hasSons(kind)) {
    if (kind == nkIdent) {
      putIdentOf(n);
    } else {
      put(literalText(n));
    }
    return;
  }
  const auto& s = n->sons();
  const size_t len = s.size();
  auto son = [&](size_t i) -> const PNode& {
    // Outside every arena: it serves every rendering.
    static TNode noneNode(nkEmpty);
    static const PNode none(&noneNode);
    return i < len ? s[i] : none;
  };
  auto nonEmpty = [&](size_t i) { return i < len && s[i]->kind() != nkEmpty; };
  switch (kind) {
    case nkEmpty:
      break;
    case nkIdent: case nkIntLit: case nkInt64Lit: case nkFloat32Lit: case nkFloat64Lit:
    case nkStrLit: case nkTripleStrLit:
      break;  // payload kinds, handled above
    case nkCall:
    case nkObjConstr:
      if (len > 0) gcallee(s[0]);
      put("(");
      gcomma(n, 1);
      put(")");
      break;
    case nkInfix:  // not a well-formed infix: its sons one after another
      for (const PNode& x : s) gsub(x);
      break;
    case nkPrefix:
      gsub(son(0));
      if (len > 1 && isInfix(s[1])) {
        put("(");
        gsub(s[1]);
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
        gcomma(n);
        break;
      }
      glist(n, 0, len - 2, ",");
      if (s[len - 2]->kind() != nkEmpty) {
        put(":");
        putSpace();
        gsub(s[len - 2]);
      }
      if (s[len - 1]->kind() != nkEmpty) {
        putSpace();
        put("=");
        putSpace();
        gsub(s[len - 1]);
      }
      break;
    case nkBracket:
      put("[");
      gcomma(n);
      put("]");
      break;
    case nkBracketExpr:
      gsub(son(0));
      put("[");
      gcomma(n, 1);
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
      for (const PNode& x : s) gsub(x);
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
      gsemicolon(n);
      put("]");
      break;
    case nkFormalParams:
      put("(");
      gsemicolon(n, 1);
      put(")");
      if (nonEmpty(0)) {
        put(":");
        putSpace();
        gsub(s[0]);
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
          for (const PNode& x : s[6]->sons()) {
            optNL();
            gsub(x);
            gcoms();
          }
        } else {
          gsub(s[6]);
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
      if (len > 0) glist(n, 0, len - 1, ",");
      put(":");
      putSpace();
      if (len > 0) gstmts(s[len - 1]);
      break;
    case nkElifBranch:
      put("elif");
      putSpace();
      gsub(son(0));
      put(":");
      putSpace();
      gcoms();
      if (len > 1) gstmts(s[1]);
      break;
    case nkPragma:
      putSpace();
      put("{.");
      gcomma(n);
      put(".}");
      break;
    case nkIfStmt:
      for (size_t i = 0; i < len; ++i) {
        if (i == 0 && s[0]->kind() == nkElifBranch) {
          // The first branch is written as "if" from its sons; its own doc
          // comment is never pushed, so never printed.
          const PNode& b = s[0];
          put("if");
          putSpace();
          if (!b->sons().empty()) gsub(b->sons()[0]);
          put(":");
          putSpace();
          gcoms();
          if (b->sons().size() > 1) gstmts(b->sons()[1]);
        } else {
          optNL();
          gsub(s[i]);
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
        gsub(s[i]);
      }
      break;
    case nkTypeSection:
      if (len == 0) break;  // an empty section prints nothing, not even "type"
      put("type");
      gcoms();
      indentNL();
      for (const PNode& x : s) {
        optNL();
        gsub(x);
        gcoms();
      }
      dedent();
      break;
    case nkTypeDef:
      // The generic parameters go between the name and its pragma.
      if (len > 0 && s[0]->kind() == nkPragmaExpr && s[0]->sons().size() == 2) {
        pushComment(s[0]);
        gsub(s[0]->sons()[0]);
        gsub(son(1));
        gsub(s[0]->sons()[1]);
      } else {
        gsub(son(0));
        gsub(son(1));
      }
      if (nonEmpty(2)) {
        putSpace();
        put("=");
        putSpace();
        gsub(s[2]);
      }
      gcoms();
      break;
    case nkDiscardStmt:
      put("discard");
      if (nonEmpty(0)) {
        putSpace();
        gsub(s[0]);
      }
      break;
    case nkStmtList:
      for (const PNode& x : s) {
        optNL();
        gsub(x);
        gcoms();
      }
      break;
    case nkImportStmt:
      put("import");
      putSpace();
      indentNL();
      gcomma(n);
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
      gcomma(n);
      put("]");
      break;
    case nkRecList:
      indentNL();
      for (const PNode& x : s) {
        optNL();
        gsub(x);
        gcoms();
      }
      dedent();
      putNL();
      break;
    case nkRefTy:
    case nkVarTy:
    case nkDistinctTy:
      put(n->kind() == nkRefTy ? "ref" : n->kind() == nkVarTy ? "var" : "distinct");
      putSpace();
      gsub(son(0));
      break;
    case nkEnumTy:
      put("enum");
      putSpace();
      gsub(son(0));
      gcoms();
      indentNL();
      gcomma(n, 1);
      dedent();
      break;
  }
}

}  // namespace

std::string renderTree(const PNode& node, const RenderOptions& options) {
  return Renderer(options).run(node);
}

std::string toString(const PNode& node) { return renderTree(node); }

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
