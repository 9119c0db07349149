// The grammar engine: parsing-expression grammars written in a compact text
// notation, compiled once into an immutable program of steps and run by a
// loop with explicit return, back-track and capture stacks.
//
// Usage:
//
//   static const peg::Parser parser = [] {
//     peg::Grammar g({.actionSecondEntry = false});
//     g.rules(R"(
//       List   <- "[" Spacing (Item Spacing)* "]" END
//       Item   <- >Digit+ / Name
//       Name   <- Alpha Alnum*
//       Spacing <- {0x20 0x0A ","}*
//     )");
//     g.action<MyState>("Item", [](const peg::Captures& c, peg::MatchState&, MyState& st) {
//       st.items.push_back(std::string(c[0].s));  // c[1] is the >Digit+ capture
//       return true;
//     });
//     return g.compile("List");
//   }();
//   MyState st;
//   peg::MatchResult r = peg::match(parser, text, &st);
//
// Notation (one rule is "Name <- expression"; a rule runs until the next
// "Name <-"; "#" starts a comment that runs to the end of the line):
//   "abc"            literal bytes (no escapes: write 0x22 for a quote, 0x5C for a backslash)
//   0x0A             one byte
//   {0x09 "," 0x41-0x5A "a"-"z"}   a byte set of bytes, quoted characters and ranges
//   Alpha Digit Alnum Xdigit       named byte sets; ANY any byte; END the end (!ANY)
//   e1 e2   e1 / e2   e* e+ e?   !e &e   @e (up to and including e)   ( e )
//   >e               value capture of the text e matched
//   %name            a step that runs the inline action `name` (bound with
//                    Grammar::step) with no captures; false fails there
//   Name             reference to a rule
// Postfix binds tightest, then prefix, then sequence, then choice.
//
// Stack accounting: a rule reference takes a return entry unless it is the
// last step of its rule with no choice of that rule in progress (a tail call,
// which reuses the entry). Short rules that reference no other rule and have
// no action are matched in place (see GrammarOptions::inlineMaxSteps). With
// `actionSecondEntry` a rule with an action takes a second return entry while
// its expression is matched. A choice takes a back-track entry while any
// alternative but the last is tried, unless the alternative is a single byte
// test; an alternative that begins with a byte test takes it once that test
// has matched. Repetitions, optionals and predicates take one entry while
// their expression is tried, none when it is a single byte test or set. Both
// stacks hold 1024 entries; the 1025th raises errors::NPegException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.h"

namespace peg {

enum CaptureKind : uint8_t {
  ckVal,     // from >e
  ckAction,  // a rule's whole text, for its action
};

struct Capture {
  CaptureKind ck = ckVal;
  int64_t si = 0;          // offset in the subject where the text begins
  std::string_view name;   // always empty
  int64_t len = 0;         // number of captures nested inside this one
  std::string_view s;      // the captured bytes, a view into the subject
};

// The captures handed to one action: [0] is the rule's own text, then the
// value captures made inside the rule in the order in which they begin.
class Captures {
 public:
  size_t len() const { return items_.size(); }
  // Range-checked: NPegException "Capture out of range, i is not in [0..n-1]".
  const Capture& operator[](int64_t i) const;

  // Engine side.
  std::vector<Capture>& items() { return items_; }
  const std::vector<Capture>& items() const { return items_; }

 private:
  std::vector<Capture> items_;
};

class MatchState;
class Program;

// `userData` is the very pointer the caller handed to match().
using Action = std::function<bool(const Captures&, MatchState&, void* userData)>;

struct MatchResult {
  bool ok = false;
  int64_t matchLen = 0;
  int64_t matchMax = 0;
  // Value captures made outside every action, in the order they begin; views
  // into the subject, valid while the subject is.
  std::vector<Capture> captures;
};

struct GrammarOptions {
  // Rules with an action take a second return entry (the text grammar's way).
  bool actionSecondEntry = false;
  // Rules without action or rule references whose code has at most this many
  // steps are matched in place, taking no return entry. 0 turns it off.
  int inlineMaxSteps = 16;
};

// A compiled grammar; cheap to copy, immutable, shareable between matches.
class Parser {
 public:
  Parser() = default;
  explicit Parser(std::shared_ptr<const Program> program) : program_(std::move(program)) {}
  const Program& program() const { return *program_; }
  // The compiled steps in readable form, for debugging.
  std::string dump() const;

 private:
  std::shared_ptr<const Program> program_;
};

// A grammar under construction.
class Grammar {
 public:
  explicit Grammar(GrammarOptions options = {});
  ~Grammar();
  Grammar(Grammar&&) noexcept;
  Grammar& operator=(Grammar&&) noexcept;

  // Adds the rules written in `text`; may be called several times. A name
  // defined twice, or text that is not in the notation, raises AssertionDefect.
  void rules(std::string_view text);
  bool hasRule(std::string_view name) const;

  // Gives `rule` an action (replacing any it had).
  void action(std::string_view rule, Action fn);
  // The same, with the user data typed: fn(captures, state, U& userData).
  template <class U, class F>
  void action(std::string_view rule, F fn) {
    action(rule, Action([fn](const Captures& c, MatchState& m, void* u) {
             return fn(c, m, *static_cast<U*>(u));
           }));
  }

  // Binds the inline step %name.
  void step(std::string_view name, Action fn);
  template <class U, class F>
  void step(std::string_view name, F fn) {
    step(name, Action([fn](const Captures& c, MatchState& m, void* u) {
           return fn(c, m, *static_cast<U*>(u));
         }));
  }

  // Lets the fast way of matching take a failure of `rule` at an offset for
  // any later try of it there (a call, not a tail call): the try's actions
  // are run again in order, on their recorded captures, instead of the
  // whole try. For rules whose failure at an offset depends on nothing but
  // the offset and the results of the actions it runs, and whose actions
  // depend on nothing but their captures and the user data. The results,
  // furthest offsets and stack failures stay those of the plain way.
  void keepFailures(std::string_view rule);

  // Compiles with `top` as the top rule. Unknown rule names and unbound
  // steps raise AssertionDefect.
  Parser compile(std::string_view top) const;

  struct Impl;  // engine side

 private:
  std::unique_ptr<Impl> impl_;
};

// Runs one match from a fresh state. Exceptions raised by actions pass
// through; stack overflows raise NPegException.
MatchResult match(const Parser& parser, std::string_view subject, void* userData = nullptr);

// The state of one match; actions receive it but need not look at it.
class MatchState {
 public:
  int64_t si() const { return si_; }
  int64_t matchMax() const { return matchMax_; }

 private:
  friend MatchResult match(const Parser&, std::string_view, void*);
  friend class RunnerBase;
  int64_t si_ = 0;
  int64_t matchMax_ = 0;
};

// The stacks' limit.
inline constexpr size_t kStackLimit = 1024;

// Which way matches run on this thread. `plain` is the straightforward loop
// kept as the reference, and readers built on the engine skip their fast
// paths in it; `fast` (the default) gives the same results, offsets and
// failures, only sooner.
enum class EngineMode : uint8_t { fast, plain };
EngineMode engineMode();

// Sets the mode on this thread for the scope's lifetime.
class EngineModeScope {
 public:
  explicit EngineModeScope(EngineMode mode);
  ~EngineModeScope();
  EngineModeScope(const EngineModeScope&) = delete;
  EngineModeScope& operator=(const EngineModeScope&) = delete;

 private:
  EngineMode saved_;
};

}  // namespace peg
