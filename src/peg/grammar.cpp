// The notation reader and the compiler from rules to a program of steps.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "peg/peg.h"
#include "peg/program.h"

namespace peg {

namespace {

struct Node;
using NodeP = std::shared_ptr<Node>;

// nkSeq and nkChoice hold at least two kids, since the reader returns a lone item unwrapped. The
// repetitions, predicates, nkUntil and nkCap hold exactly one, and the remaining kinds none.
enum NodeKind { nkEmpty, nkLit, nkSet, nkAny, nkSeq, nkChoice, nkStar, nkPlus, nkOpt, nkNot, nkAnd, nkUntil, nkCap, nkRef, nkStep };

// One node of a rule's expression tree. Only `kind` tells which of the other fields mean anything:
// `text` belongs to nkLit, nkRef and nkStep, `set` to nkSet alone.
struct Node {
  NodeKind kind;
  std::string text;  // literal bytes, or the rule / step name
  ByteSet set;
  std::vector<NodeP> kids;
};

NodeP mk(NodeKind kind, std::vector<NodeP> kids = {}) {
  auto n = std::make_shared<Node>();
  n->kind = kind;
  n->kids = std::move(kids);
  return n;
}

NodeP mkSet(const ByteSet& set) {
  auto n = mk(nkSet);
  n->set = set;
  return n;
}

// Derives the line by counting the newlines before `pos`, so the first line is 1. A `pos` at the
// end of the text is allowed.
[[noreturn]] void notationError(std::string_view text, size_t pos, const std::string& what) {
  size_t line = 1;
  for (size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n';
  throw errors::AssertionDefect("grammar notation, line " + std::to_string(line) + ": " + what);
}

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
// Returns -1 for anything but a hex digit; hexByte tests for that before it uses the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both ends are included. The counter is an int so that the loop can end when `hi` is 255, where a
// byte-sized counter would wrap round to 0.
ByteSet rangeSet(int lo, int hi) {
  ByteSet s;
  for (int c = lo; c <= hi; ++c) s.set(static_cast<size_t>(c));
  return s;
}

// Reads rules in the notation described in peg.h.
class NotationReader {
 public:
  // The reader keeps only a view, so the text must outlive it. Names and literals are copied into
  // the nodes, which therefore don't depend on the text.
  explicit NotationReader(std::string_view text) : t_(text) {}

  // Reads the whole text before returning anything, so an error leaves the caller with no partial
  // list. An empty text, or one of spaces and comments alone, gives an empty list.
  std::vector<std::pair<std::string, NodeP>> readRules() {
    std::vector<std::pair<std::string, NodeP>> out;
    skipSpace();
    while (p_ < t_.size()) {
      size_t start = p_;
      std::string name = ident();
      if (name.empty()) notationError(t_, start, "rule name expected");
      skipSpace();
      if (t_.substr(p_, 2) != "<-") notationError(t_, p_, "\"<-\" expected after " + name);
      p_ += 2;
      NodeP e = choice();
      skipSpace();
      // choice() stops without complaint at a character it can't use, such as a stray ")". Only
      // the end of the text or the next rule may follow here.
      if (p_ < t_.size() && !atRuleStart()) notationError(t_, p_, "unexpected character in rule " + name);
      out.emplace_back(std::move(name), std::move(e));
    }
    return out;
  }

 private:
  std::string_view t_;
  size_t p_ = 0;

  void skipSpace() {
    while (p_ < t_.size()) {
      char c = t_[p_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p_;
      } else if (c == '#') {
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  // Gives an empty string and leaves `p_` where it was when no identifier starts here; callers use
  // that as their test.
  std::string ident() {
    size_t start = p_;
    if (p_ < t_.size() && isIdentStart(t_[p_])) {
      while (p_ < t_.size() && isIdentChar(t_[p_])) ++p_;
    }
    return std::string(t_.substr(start, p_ - start));
  }

  // An identifier followed by "<-" begins the next rule.
  bool atRuleStart() {
    // Rules have no terminator, so the reader has to look ahead. In "A <- B C <- D" the sequence
    // of A must stop after B, because C is followed by "<-". The position is restored whatever the
    // answer, as the name is read again by the caller.
    size_t save = p_;
    std::string name = ident();
    skipSpace();
    bool yes = !name.empty() && t_.substr(p_, 2) == "<-";
    p_ = save;
    return yes;
  }

  // Alternatives keep their written order, which is also the order in which the compiled program
  // tries them.
  NodeP choice() {
    std::vector<NodeP> alts{sequence()};
    for (;;) {
      skipSpace();
      if (p_ < t_.size() && t_[p_] == '/') {
        ++p_;
        alts.push_back(sequence());
      } else {
        break;
      }
    }
    return alts.size() == 1 ? alts[0] : mk(nkChoice, std::move(alts));
  }

  NodeP sequence() {
    std::vector<NodeP> items;
    for (;;) {
      skipSpace();
      // The character that ends a sequence is left unread: choice() takes the "/", primary() the
      // ")" and readRules() the next rule.
      if (p_ >= t_.size() || t_[p_] == ')' || t_[p_] == '/' || atRuleStart()) break;
      items.push_back(prefix());
    }
    // An alternative with nothing in it is refused; a match of nothing has to be written as an
    // empty literal.
    if (items.empty()) notationError(t_, p_, "expression expected");
    return items.size() == 1 ? items[0] : mk(nkSeq, std::move(items));
  }

  // Calls itself for the operand, so prefixes can be stacked. They bind looser than suffixes:
  // >"a"* captures the whole run of a's, not one of them.
  NodeP prefix() {
    skipSpace();
    if (p_ < t_.size()) {
      switch (t_[p_]) {
        case '!': ++p_; return mk(nkNot, {prefix()});
        case '&': ++p_; return mk(nkAnd, {prefix()});
        case '@': ++p_; return mk(nkUntil, {prefix()});
        case '>': ++p_; return mk(nkCap, {prefix()});
        default: break;
      }
    }
    return postfix();
  }

  // A suffix must touch its operand, as no space is skipped before it; a "*" after a space ends up
  // in primary() as an unexpected character. Several suffixes nest from the inside out.
  NodeP postfix() {
    NodeP e = primary();
    while (p_ < t_.size()) {
      char c = t_[p_];
      if (c == '*') e = mk(nkStar, {e});
      else if (c == '+') e = mk(nkPlus, {e});
      else if (c == '?') e = mk(nkOpt, {e});
      else break;
      ++p_;
    }
    return e;
  }

  int hexByte() {
    // The length test has to come before the two digits are indexed. As an example, 0x41 gives 4 *
    // 16 + 1 = 65 and moves on by four characters.
    if (t_.substr(p_, 2) != "0x" || p_ + 4 > t_.size() || hexValue(t_[p_ + 2]) < 0 ||
        hexValue(t_[p_ + 3]) < 0) {
      notationError(t_, p_, "hex byte 0xNN expected");
    }
    int v = hexValue(t_[p_ + 2]) * 16 + hexValue(t_[p_ + 3]);
    p_ += 4;
    return v;
  }

  // There are no escapes: a backslash stands for itself, and a quote character has to be written
  // as 0x22. A "#" in here starts no comment, because skipSpace() isn't called until the closing
  // quote is passed.
  std::string quoted() {
    size_t start = ++p_;
    while (p_ < t_.size() && t_[p_] != '"') ++p_;
    if (p_ >= t_.size()) notationError(t_, start, "unterminated literal");
    // The length is computed from the old `p_`, and the increment then steps over the closing
    // quote.
    return std::string(t_.substr(start, p_++ - start));
  }

  // One member of a byte set: a byte, a quoted character, or a range.
  int setByte() {
    if (p_ < t_.size() && t_[p_] == '"') {
      size_t at = p_;
      std::string s = quoted();
      if (s.size() != 1) notationError(t_, at, "one character expected in a range");
      // The cast keeps bytes from 0x80 up in 128..255. A negative char would turn into a huge
      // index in rangeSet.
      return static_cast<unsigned char>(s[0]);
    }
    return hexByte();
  }

  // Reads members such as {"a"-"z" "_+" 0x80-0xFF}: a range, two single characters and a range of
  // hex bytes, joined into one set. A set without members is accepted and contains no byte.
  NodeP byteSet() {
    ++p_;
    ByteSet set;
    for (;;) {
      skipSpace();
      if (p_ >= t_.size()) notationError(t_, p_, "unterminated byte set");
      if (t_[p_] == '}') {
        ++p_;
        break;
      }
      if (t_[p_] == '"') {
        size_t at = p_;
        std::string s = quoted();
        // A single quoted character directly followed by "-" is the low end of a range, so the
        // position goes back and setByte() reads it again. A longer string adds each of its
        // characters and can't begin a range.
        if (s.size() == 1 && p_ < t_.size() && t_[p_] == '-') {
          p_ = at;
        } else {
          for (char c : s) set.set(static_cast<unsigned char>(c));
          continue;
        }
      }
      int lo = setByte();
      int hi = lo;
      if (p_ < t_.size() && t_[p_] == '-') {
        ++p_;
        hi = setByte();
      }
      if (hi < lo) notationError(t_, p_, "empty range");
      set |= rangeSet(lo, hi);
    }
    return mkSet(set);
  }

  NodeP primary() {
    skipSpace();
    if (p_ >= t_.size()) notationError(t_, p_, "expression expected");
    char c = t_[p_];
    if (c == '(') {
      ++p_;
      NodeP e = choice();
      skipSpace();
      if (p_ >= t_.size() || t_[p_] != ')') notationError(t_, p_, "\")\" expected");
      ++p_;
      return e;
    }
    if (c == '"') {
      auto n = mk(nkLit);
      n->text = quoted();
      // Turning the empty literal into nkEmpty guarantees that an nkLit has at least one byte.
      // nullable() counts on this, and firstTest() reads the first byte without a check.
      if (n->text.empty()) n->kind = nkEmpty;
      return n;
    }
    if (c == '{') return byteSet();
    if (c == '0' && t_.substr(p_, 2) == "0x") {
      auto n = mk(nkLit);
      // Built with an explicit length of one, so that 0x00 is a literal byte as well and not an
      // empty string.
      n->text = std::string(1, static_cast<char>(hexByte()));
      return n;
    }
    if (c == '%') {
      ++p_;
      auto n = mk(nkStep);
      n->text = ident();
      if (n->text.empty()) notationError(t_, p_, "step name expected after %");
      return n;
    }
    size_t at = p_;
    std::string name = ident();
    if (name.empty()) notationError(t_, at, std::string("unexpected character '") + c + "'");
    // The built-in names are recognised before a rule reference is made, so a reference by one of
    // these names means the built-in even if a rule has the same name.
    if (name == "ANY") return mk(nkAny);
    // "Not any byte" succeeds only at the end of the input and consumes nothing.
    if (name == "END") return mk(nkNot, {mk(nkAny)});
    ByteSet digit = rangeSet('0', '9');
    ByteSet alpha = rangeSet('A', 'Z') | rangeSet('a', 'z');
    if (name == "Alpha") return mkSet(alpha);
    if (name == "Digit") return mkSet(digit);
    if (name == "Alnum") return mkSet(alpha | digit);
    if (name == "Xdigit") return mkSet(digit | rangeSet('A', 'F') | rangeSet('a', 'f'));
    auto n = mk(nkRef);
    n->text = std::move(name);
    return n;
  }
};

}  // namespace

// Everything gathered before compiling. The std::less<> comparators allow lookups by string_view
// without building a string.
struct Grammar::Impl {
  GrammarOptions options;
  std::vector<std::string> order;  // rule names in definition order
  std::map<std::string, NodeP, std::less<>> rules;
  std::map<std::string, Action, std::less<>> actions;
  std::map<std::string, Action, std::less<>> steps;
  std::set<std::string, std::less<>> keptFailures;
};

Grammar::Grammar(GrammarOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = options; }
Grammar::~Grammar() = default;
Grammar::Grammar(Grammar&&) noexcept = default;
Grammar& Grammar::operator=(Grammar&&) noexcept = default;

// May be called repeatedly to add to the same grammar; a name must be new across all the calls.
// The text is parsed completely first, so a notation error adds no rule, while a duplicate name
// leaves the rules before it in place.
void Grammar::rules(std::string_view text) {
  for (auto& [name, node] : NotationReader(text).readRules()) {
    if (impl_->rules.count(name)) throw errors::AssertionDefect("rule defined twice: " + name);
    impl_->order.push_back(name);
    impl_->rules.emplace(name, node);
  }
}

bool Grammar::hasRule(std::string_view name) const { return impl_->rules.find(name) != impl_->rules.end(); }

// Binding a second function to the same rule replaces the first. The rule need not exist yet when
// this is called.
void Grammar::action(std::string_view rule, Action fn) { impl_->actions[std::string(rule)] = std::move(fn); }
void Grammar::step(std::string_view name, Action fn) { impl_->steps[std::string(name)] = std::move(fn); }
// The name is only recorded here; compileProgram() refuses it if no rule has it by then.
void Grammar::keepFailures(std::string_view rule) { impl_->keptFailures.emplace(rule); }

namespace {

// Turns the rules reachable from the top rule into one flat list of instructions. Rules are
// compiled from a work list, and references to them are recorded as fixups because a target's
// position may not be known yet. An object serves for one program.
class Compiler {
 public:
  Compiler(const Grammar::Impl& g, Program& prog) : g_(g), prog_(prog) {}

  void compileProgram(std::string_view top) {
    // Must come first: the later lookups use the result of find() unchecked, and nullable() calls
    // at() for every rule referred to.
    checkRefs();
    for (const auto& name : g_.keptFailures) {
      if (!g_.rules.count(name)) throw errors::AssertionDefect("grammar keeps failures of undefined rule " + name);
    }
    computeNullable();
    // The program starts with a call of the top rule at 0 and opEnd at 1, so the top rule's return
    // lands on opEnd.
    size_t callTop = emit({opCall});
    emit({opEnd});
    ruleEntry(std::string(top));
    while (!work_.empty()) {
      std::string name = work_.back();
      work_.pop_back();
      compileRule(name);
    }
    // By now every queued rule has its real position, so each recorded call or jump can be given
    // its target.
    prog_.code[callTop].arg = entries_.at(std::string(top));
    for (auto& [pc, name] : fixups_) prog_.code[pc].arg = entries_.at(name);
  }

 private:
  const Grammar::Impl& g_;
  Program& prog_;
  // Start position of each rule's code, or -1 while the rule is still waiting in `work_`.
  std::map<std::string, int32_t> entries_;
  std::vector<std::string> work_;
  std::vector<std::pair<size_t, std::string>> fixups_;
  std::map<std::string, bool> nullable_;
  // No entry means not yet asked, an empty optional means being decided further up the call chain,
  // and a value is final.
  std::map<std::string, std::optional<bool>> inlinable_;
  // Rule actions and steps share the table `prog_.actions` but have separate index maps, so a rule
  // and a step of the same name don't get mixed up.
  std::map<std::string, int32_t> actionIndex_;
  std::map<std::string, int32_t> stepIndex_;

  const NodeP& rule(const std::string& name) const { return g_.rules.find(name)->second; }
  bool hasAction(const std::string& name) const { return g_.actions.count(name) != 0; }
  bool keepsFailures(const std::string& name) const { return g_.keptFailures.count(name) != 0; }
  std::map<std::string, int32_t> memoIndex_;

  // Numbers the rules that keep failures from 0 in the order they are first referred to;
  // `prog_.memoRules` ends up as how many there are.
  int32_t memoOf(const std::string& name) {
    auto it = memoIndex_.find(name);
    if (it != memoIndex_.end()) return it->second;
    int32_t i = static_cast<int32_t>(prog_.memoRules++);
    return memoIndex_[name] = i;
  }

  // Keeps `code` and `ruleAt` the same length, which dump() needs as it indexes both by position.
  size_t emit(Inst in) {
    prog_.code.push_back(in);
    prog_.ruleAt.emplace_back();
    return prog_.code.size() - 1;
  }
  int32_t here() const { return static_cast<int32_t>(prog_.code.size()); }
  // Points the instruction at whatever is emitted next, so it must be called exactly when the code
  // has reached the intended target.
  void patch(size_t pc) { prog_.code[pc].arg = here(); }

  // Equal sets share one entry in the program.
  int32_t setIndex(const ByteSet& s) {
    for (size_t i = 0; i < prog_.sets.size(); ++i) {
      if (prog_.sets[i] == s) return static_cast<int32_t>(i);
    }
    prog_.sets.push_back(s);
    return static_cast<int32_t>(prog_.sets.size() - 1);
  }

  // Visits every rule, even those the top rule never reaches, so a misspelt reference in an unused
  // rule is reported too.
  void checkRefs() const {
    std::vector<const Node*> stack;
    for (auto& [name, node] : g_.rules) stack.push_back(node.get());
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->kind == nkRef && !g_.rules.count(n->text)) {
        throw errors::AssertionDefect("grammar refers to undefined rule " + n->text);
      }
      if (n->kind == nkStep && !g_.steps.count(n->text)) {
        throw errors::AssertionDefect("grammar step %" + n->text + " is not bound");
      }
      for (auto& k : n->kids) stack.push_back(k.get());
    }
  }

  bool nullable(const Node& n) const {
    switch (n.kind) {
      // Steps count as able to match nothing whatever their function does, so a repetition needs
      // something besides steps that consumes.
      case nkEmpty: case nkStar: case nkOpt: case nkNot: case nkAnd: case nkStep: return true;
      case nkLit: case nkSet: case nkAny: return false;
      case nkSeq:
        for (auto& k : n.kids) if (!nullable(*k)) return false;
        return true;
      case nkChoice:
        for (auto& k : n.kids) if (nullable(*k)) return true;
        return false;
      case nkPlus: case nkUntil: case nkCap: return nullable(*n.kids[0]);
      case nkRef: return nullable_.at(n.text);
    }
    return false;
  }

  // Least fixpoint: a rule is nullable once its expression is with what is known.
  void computeNullable() {
    // Values only ever change from false to true, so the loop ends. With A <- B and B <- "x"?, the
    // first round settles B, the second A, and the third finds no change.
    for (auto& [name, node] : g_.rules) nullable_[name] = false;
    for (bool changed = true; changed;) {
      changed = false;
      for (auto& [name, node] : g_.rules) {
        if (!nullable_[name] && nullable(*node)) {
          nullable_[name] = true;
          changed = true;
        }
      }
    }
  }

  // Rules matched in place: no action, no reference but to rules matched in
  // place, and short code.
  bool inlinable(const std::string& name) {
    auto it = inlinable_.find(name);
    // While a rule is being decided the answer is false. This is what ends the recursion for rules
    // that refer to themselves, directly or through others.
    if (it != inlinable_.end()) return it->second.value_or(false);
    // A rule with an action needs its capture instructions around it, and one that keeps failures
    // must stay a call of its own for opMemoCall.
    if (g_.options.inlineMaxSteps <= 0 || hasAction(name) || keepsFailures(name)) {
      return (inlinable_[name] = false).value();
    }
    inlinable_[name] = std::nullopt;  // in progress: a rule on a cycle is not inlined
    bool ok = refsInlinable(*rule(name));
    if (ok) {
      // The length is measured by compiling the body into a throwaway program, with rules nested
      // in it expanded as well. The copied tables spare the trial compiler from deciding again,
      // and the real program stays untouched.
      Program scratch;
      Compiler c(g_, scratch);
      c.nullable_ = nullable_;
      c.inlinable_ = inlinable_;
      c.compileNode(*rule(name), false);
      ok = c.fixups_.empty() && static_cast<int>(scratch.code.size()) <= g_.options.inlineMaxSteps;
    }
    inlinable_[name] = ok;
    return ok;
  }

  bool refsInlinable(const Node& n) {
    if (n.kind == nkRef) return inlinable(n.text);
    if (n.kind == nkStep) return false;
    for (auto& k : n.kids) if (!refsInlinable(*k)) return false;
    return true;
  }

  // Looks through references matched in place.
  const Node& resolve(const Node& n) {
    // The recursion ends because a rule on a cycle is never matched in place.
    if (n.kind == nkRef && inlinable(n.text)) return resolve(*rule(n.text));
    return n;
  }

  // The byte set of a single byte test, if `n` is one.
  std::optional<ByteSet> singleByte(const Node& node) {
    // A hit lets the callers decide by one test instead of pushing a backtrack entry. Captures and
    // rules with actions are not looked through, since their instructions would be lost.
    const Node& n = resolve(node);
    switch (n.kind) {
      case nkLit:
        if (n.text.size() == 1) return rangeSet(static_cast<unsigned char>(n.text[0]), static_cast<unsigned char>(n.text[0]));
        return std::nullopt;
      case nkSet: return n.set;
      case nkAny: return ByteSet().set();
      default: return std::nullopt;
    }
  }

  // The byte set of the test that `n` begins with, if it begins with one.
  std::optional<ByteSet> firstTest(const Node& node) {
    // A necessary condition only: if the next byte isn't in the set, `n` can't match, but a byte
    // in the set proves nothing further. Expressions that may match nothing give no set, as
    // skipping them on a byte test would be wrong.
    const Node& n = resolve(node);
    switch (n.kind) {
      case nkLit:
        return rangeSet(static_cast<unsigned char>(n.text[0]), static_cast<unsigned char>(n.text[0]));
      case nkSet: case nkAny: return singleByte(n);
      case nkSeq: return firstTest(*n.kids[0]);
      case nkPlus: return firstTest(*n.kids[0]);
      default: return std::nullopt;
    }
  }

  // A test that jumps to a label to be patched when the byte is not in `set`.
  size_t emitTest(const ByteSet& set) {
    // The test itself consumes nothing, so callers emit opAny or the full expression after it. The
    // jump target takes up `arg`, which is why opTestSet carries its set index in `set`, unlike
    // opSet.
    if (set.all()) return emit({opTestAny});
    if (set.count() == 1) {
      for (int c = 0; c < 256; ++c) {
        if (set.test(static_cast<size_t>(c))) return emit({opTestChar, static_cast<uint8_t>(c)});
      }
    }
    Inst in{opTestSet};
    in.set = setIndex(set);
    return emit(in);
  }

  void emitByte(const ByteSet& set) {
    if (set.all()) {
      emit({opAny});
    } else if (set.count() == 1) {
      for (int c = 0; c < 256; ++c) {
        if (set.test(static_cast<size_t>(c))) emit({opChar, static_cast<uint8_t>(c)});
      }
    } else {
      emit({opSet, 0, setIndex(set)});
    }
  }

  // Queues a rule the first time it is asked for; the -1 keeps it from being queued again. The
  // result may be -1, so references go through `fixups_` and not through the return value.
  int32_t ruleEntry(const std::string& name) {
    auto it = entries_.find(name);
    if (it != entries_.end()) return it->second;
    work_.push_back(name);
    entries_[name] = -1;
    return -1;
  }

  int32_t actionOf(const std::string& name) {
    auto it = actionIndex_.find(name);
    if (it != actionIndex_.end()) return it->second;
    prog_.actions.push_back(g_.actions.find(name)->second);
    prog_.actionNames.push_back(name);
    return actionIndex_[name] = static_cast<int32_t>(prog_.actions.size() - 1);
  }

  int32_t stepOf(const std::string& name) {
    auto it = stepIndex_.find(name);
    if (it != stepIndex_.end()) return it->second;
    prog_.actions.push_back(g_.steps.find(name)->second);
    prog_.actionNames.push_back("%" + name);
    return stepIndex_[name] = static_cast<int32_t>(prog_.actions.size() - 1);
  }

  void compileRule(const std::string& name) {
    entries_[name] = here();
    const Node& body = *rule(name);
    size_t first = prog_.code.size();
    // With no action, nothing is left to do after the body, so its last reference may become a
    // jump.
    if (!hasAction(name)) {
      compileNode(body, true);
      emit({opRet});
    } else if (g_.options.actionSecondEntry) {
      // The body becomes a subroutine of its own. If the rule starts at 10, the code is capopen at
      // 10, call to 14, capclose at 12, ret at 13 and the body from 14. The body's last reference
      // can then jump, and its return still arrives at capclose.
      int32_t act = actionOf(name);
      emit({opCapOpen, 0, act});
      size_t call = emit({opCall});
      emit({opCapClose, 0, act});
      emit({opRet});
      patch(call);
      compileNode(body, true);
      emit({opRet});
    } else {
      int32_t act = actionOf(name);
      emit({opCapOpen, 0, act});
      // Compiled as not being in tail position: a jump out of the body would skip the opCapClose
      // that follows.
      compileNode(body, false);
      emit({opCapClose, 0, act});
      emit({opRet});
    }
    if (first < prog_.ruleAt.size()) prog_.ruleAt[first] = name;
  }

  // Repeating something that consumed nothing would loop forever at the same offset, so such a
  // grammar is refused at compile time.
  void requireNotNullable(const Node& n, const char* what) {
    if (nullable(n)) throw errors::AssertionDefect(std::string("grammar: ") + what + " of an expression that can match nothing");
  }

  // `tail`: this is the last step of its rule with no choice of the rule in
  // progress, so a rule reference here reuses the rule's return entry.
  void compileNode(const Node& n, bool tail) {
    switch (n.kind) {
      case nkEmpty:
        return;
      case nkLit:
        for (char c : n.text) emit({opChar, static_cast<uint8_t>(c)});
        return;
      case nkSet:
        emitByte(n.set);
        return;
      case nkAny:
        emit({opAny});
        return;
      case nkSeq:
        // Only the last item can be in tail position; after any other there is still work to
        // return to.
        for (size_t i = 0; i < n.kids.size(); ++i) compileNode(*n.kids[i], tail && i + 1 == n.kids.size());
        return;
      case nkChoice:
        compileChoice(n, tail);
        return;
      case nkStar:
        compileStar(*n.kids[0]);
        return;
      case nkPlus:
        // One mandatory copy of the body followed by a star of it, so the operand's code appears
        // twice.
        compileNode(*n.kids[0], false);
        compileStar(*n.kids[0]);
        return;
      case nkOpt: {
        // If the byte is absent the test jumps past opAny, and the option succeeds without a
        // backtrack entry.
        if (auto set = singleByte(*n.kids[0])) {
          size_t test = emitTest(*set);
          emit({opAny});
          patch(test);
          return;
        }
        size_t choice = emit({opChoice});
        compileNode(*n.kids[0], false);
        size_t commit = emit({opCommit});
        // Both ways lead to the same place: a failed body resumes here with nothing consumed, and
        // a matched one commits to here.
        patch(choice);
        patch(commit);
        return;
      }
      case nkNot: {
        if (auto set = singleByte(*n.kids[0])) {
          // The byte is there: consume it so that the failure counts the
          // offset after it, as a predicate failing on a match does.
          size_t test = emitTest(*set);
          emit({opAny});
          emit({opFail});
          patch(test);
          return;
        }
        size_t choice = emit({opChoice});
        compileNode(*n.kids[0], false);
        // The body matched, so the predicate must fail. The entry pushed by opChoice has to go
        // first, or failing would resume right after the predicate as if it had succeeded.
        emit({opFailTwice});
        patch(choice);
        return;
      }
      case nkAnd: {
        if (auto set = singleByte(*n.kids[0])) {
          size_t test = emitTest(*set);
          // When the byte is there, jump over the opFail. No opAny is emitted, because the
          // predicate must leave the byte unread.
          size_t jump = emit({opJump});
          patch(test);
          emit({opFail});
          patch(jump);
          return;
        }
        size_t choice = emit({opChoice});
        compileNode(*n.kids[0], false);
        // Success has to go back to the offset where the predicate began, which a plain opCommit
        // would not do.
        size_t back = emit({opBackCommit});
        patch(choice);
        emit({opFail});
        patch(back);
        return;
      }
      case nkUntil: {
        if (auto set = singleByte(*n.kids[0])) {
          emit({opUntil, 0, setIndex(*set)});
          return;
        }
        // Laid out for a one-step body: 0 choice to 3, 1 body, 2 commit to 5, 3 any, 4 jump to 0.
        // Each failed try skips one byte and starts over; at the end of the input opAny fails, and
        // the whole search with it.
        int32_t loop = here();
        size_t choice = emit({opChoice});
        compileNode(*n.kids[0], false);
        size_t commit = emit({opCommit});
        patch(choice);
        emit({opAny});
        emit({opJump, 0, loop});
        patch(commit);
        return;
      }
      case nkCap:
        // The index -1 marks a capture with no action bound to it.
        emit({opCapOpen, 0, -1});
        compileNode(*n.kids[0], false);
        emit({opCapClose, 0, -1});
        return;
      case nkRef: {
        if (inlinable(n.text)) {
          // Tail position would gain nothing here, since a rule matched in place contains no
          // calls.
          compileNode(*rule(n.text), false);
          return;
        }
        ruleEntry(n.text);
        // opMemoEnd has to run after the rule returns, so failures are kept only for references
        // outside tail position; in tail position the plain jump below never comes back here.
        // `set` carries the memo number because `arg` is needed for the target.
        if (!tail && keepsFailures(n.text)) {
          Inst call{opMemoCall};
          call.set = memoOf(n.text);
          fixups_.emplace_back(emit(call), n.text);
          emit({opMemoEnd});
          return;
        }
        size_t pc = emit({tail ? opJump : opCall});
        fixups_.emplace_back(pc, n.text);
        return;
      }
      case nkStep:
        emit({opStep, 0, stepOf(n.text)});
        return;
    }
  }

  void compileStar(const Node& e) {
    requireNotNullable(e, "repetition");
    if (auto set = singleByte(e)) {
      emit({opSpan, 0, setIndex(*set)});
      return;
    }
    // For a one-step body: 0 choice to 3, 1 body, 2 partialcommit to 1. The jump goes to the body
    // and not to the choice, because the one backtrack entry is updated each round instead of
    // being pushed anew. When the body fails, matching goes on at 3 from the last complete round.
    size_t choice = emit({opChoice});
    int32_t body = here();
    compileNode(e, false);
    emit({opPartialCommit, 0, body});
    patch(choice);
  }

  // In tail position, "a" / "bc" / D becomes: 0 testchar a to 3, 1 any, 2 jump to 9, 3 testchar b
  // to 8, 4 choice to 8, 5 char b, 6 char c, 7 commit to 9, 8 jump to D, 9 the rule's ret. That
  // ret is still needed by the first two alternatives.
  void compileChoice(const Node& n, bool tail) {
    std::vector<size_t> toEnd;
    for (size_t i = 0; i + 1 < n.kids.size(); ++i) {
      const Node& alt = *n.kids[i];
      if (auto set = singleByte(alt)) {
        size_t test = emitTest(*set);
        emit({opAny});
        toEnd.push_back(emit({opJump}));
        patch(test);
      } else if (auto first = firstTest(alt)) {
        // The test avoids pushing an entry for an alternative that can't match. It consumes
        // nothing, so the alternative is compiled in full, first byte included.
        size_t test = emitTest(*first);
        size_t choice = emit({opChoice});
        // Never in tail position, even when the choice is: the alternative's backtrack entry is on
        // the stack until the commit.
        compileNode(alt, false);
        toEnd.push_back(emit({opCommit}));
        patch(test);
        patch(choice);
      } else {
        size_t choice = emit({opChoice});
        compileNode(alt, false);
        toEnd.push_back(emit({opCommit}));
        patch(choice);
      }
    }
    // The last alternative has no entry of its own, so its failure is the failure of the whole
    // choice and it may inherit `tail`.
    compileNode(*n.kids.back(), tail);
    for (size_t pc : toEnd) patch(pc);
  }
};

const char* opName(Op op) {
  switch (op) {
    case opChar: return "char";
    case opSet: return "set";
    case opAny: return "any";
    case opSpan: return "span";
    case opUntil: return "until";
    case opTestChar: return "testchar";
    case opTestSet: return "testset";
    case opTestAny: return "testany";
    case opChoice: return "choice";
    case opCommit: return "commit";
    case opPartialCommit: return "partialcommit";
    case opBackCommit: return "backcommit";
    case opFailTwice: return "failtwice";
    case opFail: return "fail";
    case opCall: return "call";
    case opJump: return "jump";
    case opRet: return "ret";
    case opCapOpen: return "capopen";
    case opCapClose: return "capclose";
    case opStep: return "step";
    case opEnd: return "end";
    case opMemoCall: return "memocall";
    case opMemoEnd: return "memoend";
  }
  return "?";
}

}  // namespace

Parser Grammar::compile(std::string_view top) const {
  // Checked before compiling because the top rule is looked up without a test later on.
  if (!hasRule(top)) throw errors::AssertionDefect("grammar has no rule " + std::string(top));
  // Each call builds a separate program, so one grammar can be compiled for several top rules.
  auto prog = std::make_shared<Program>();
  Compiler(*impl_, *prog).compileProgram(top);
  return Parser(prog);
}

std::string Parser::dump() const {
  std::ostringstream out;
  const Program& p = *program_;
  for (size_t pc = 0; pc < p.code.size(); ++pc) {
    if (!p.ruleAt[pc].empty()) out << p.ruleAt[pc] << ":\n";
    const Inst& in = p.code[pc];
    out << "  " << pc << " " << opName(in.op);
    switch (in.op) {
      // std::hex stays set on a stream, so it is switched back before the decimal positions that
      // follow.
      case opChar: case opTestChar: out << " 0x" << std::hex << int(in.ch) << std::dec; break;
      case opCapOpen: case opCapClose: case opStep:
        if (in.arg >= 0) out << " " << p.actionNames[static_cast<size_t>(in.arg)];
        break;
      default: break;
    }
    // Lists just the instructions whose `arg` is a position in the program. For opSet, opSpan and
    // opUntil it is a set index, which is not printed.
    switch (in.op) {
      case opTestChar: case opTestSet: case opTestAny: case opChoice: case opCommit:
      case opPartialCommit: case opBackCommit: case opCall: case opJump: case opMemoCall:
        out << " -> " << in.arg;
        break;
      default: break;
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace peg
