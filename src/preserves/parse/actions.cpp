#include "preserves/parse/actions.h"

#include <algorithm>
#include <cmath>

#include "preserves/parse/convert.h"
#include "preserves/parse/parse.h"

namespace preserves {

void shrink(ParseStack& stack, size_t n) {
  if (n > stack.size()) throw errors::AssertionDefect("shrink below an empty parse stack");
  stack.resize(stack.size() - n);
}

namespace {

using peg::Captures;
using peg::MatchState;

// Below this many elements sets and dictionaries are filled by sorted
// insertion; above, by one stable sort, which gives the same result without
// the quadratic cost of inserting into a long vector.
constexpr size_t kSortAbove = 16;

// The one sort gives the insertion's result only where `<` is a strict weak
// order whose ties are `==`. A NaN (neither less than nor equal to anything)
// and a big integer beside an integer of the same number (neither less nor
// equal) break that, anywhere inside a value; only "#=" brings them in.
bool sortsInBulk(const Preserve& root) {
  std::vector<const Preserve*> todo{&root};
  while (!todo.empty()) {
    const Preserve& v = *todo.back();
    todo.pop_back();
    switch (v.kind()) {
      case pkFloat:
        if (std::isnan(v.asFloat())) return false;
        break;
      case pkDouble:
        if (std::isnan(v.asDouble())) return false;
        break;
      case pkBigInteger:
        return false;
      case pkRecord:
        for (const Preserve& e : v.asRecord()) todo.push_back(&e);
        break;
      case pkSequence:
        for (const Preserve& e : v.asSequence()) todo.push_back(&e);
        break;
      case pkSet:
        for (const Preserve& e : v.asSet()) todo.push_back(&e);
        break;
      case pkDictionary:
        for (const DictEntry& e : v.asDict()) {
          todo.push_back(&e.first);
          todo.push_back(&e.second);
        }
        break;
      default:
        break;
    }
  }
  return true;
}

// Whether the entries from `first` on, every `step`-th, all sort in bulk.
bool entriesSortInBulk(const ParseStack& stack, size_t first, size_t step) {
  for (size_t k = first; k < stack.size(); k += step) {
    if (!sortsInBulk(stack[k].value)) return false;
  }
  return true;
}

void push(ParseStack& stack, Preserve value, int64_t pos) { stack.push_back({std::move(value), pos}); }

// Entries after the compound's start are its elements and lie on top (every
// value leaves one entry and abandoned tries never survive a match), so the
// scan runs down from the top and costs only the elements.
size_t firstAbove(const ParseStack& stack, int64_t start, bool orEqual) {
  size_t i = stack.size();
  while (i > 0 && (stack[i - 1].pos > start || (orEqual && stack[i - 1].pos == start))) --i;
  return i;
}

}  // namespace

void finishRecord(ParseStack& stack, int64_t s) {
  size_t i = firstAbove(stack, s, true);
  std::vector<Preserve> elements;
  elements.reserve(stack.size() - i);
  for (size_t k = i + 1; k < stack.size(); ++k) elements.push_back(std::move(stack[k].value));
  elements.push_back(std::move(stack[i].value));
  shrink(stack, stack.size() - i);
  push(stack, Preserve::record(std::move(elements)), s);
}

void finishSequence(ParseStack& stack, int64_t s) {
  size_t i = firstAbove(stack, s, false);
  std::vector<Preserve> elements;
  elements.reserve(stack.size() - i);
  for (size_t k = i; k < stack.size(); ++k) elements.push_back(std::move(stack[k].value));
  shrink(stack, stack.size() - i);
  push(stack, Preserve::sequence(std::move(elements)), s);
}

void finishSet(ParseStack& stack, int64_t s) {
  size_t i = firstAbove(stack, s, false);
  Preserve set = Preserve::emptySet();
  if (stack.size() - i <= kSortAbove || !entriesSortInBulk(stack, i, 1)) {
    for (size_t k = i; k < stack.size(); ++k) incl(set, std::move(stack[k].value));
  } else {
    // Equal elements keep the first in text order, as incl does.
    std::vector<Preserve> all;
    all.reserve(stack.size() - i);
    for (size_t k = i; k < stack.size(); ++k) all.push_back(std::move(stack[k].value));
    std::stable_sort(all.begin(), all.end(), [](const Preserve& a, const Preserve& b) { return a < b; });
    std::vector<Preserve>& out = set.asSet();
    for (Preserve& v : all) {
      if (out.empty() || !(out.back() == v)) out.push_back(std::move(v));
    }
  }
  shrink(stack, stack.size() - i);
  push(stack, std::move(set), s);
}

void finishDictionary(ParseStack& stack, int64_t s) {
  int64_t j = static_cast<int64_t>(stack.size()) - 2;
  while (j >= 0 && stack[static_cast<size_t>(j)].pos >= s) j -= 2;
  size_t first = static_cast<size_t>(j + 2);
  size_t pairs = (stack.size() - first) / 2;
  Preserve dict = Preserve::emptyDictionary();
  if (pairs <= kSortAbove || !entriesSortInBulk(stack, first, 2)) {
    // Stored from the last pair to the first: a repeated key keeps the key of
    // its last occurrence and the value of its first.
    for (size_t k = stack.size(); k >= first + 2; k -= 2) {
      dictPut(dict, std::move(stack[k - 2].value), std::move(stack[k - 1].value));
    }
  } else {
    std::vector<DictEntry> all;
    all.reserve(pairs);
    for (size_t k = first; k + 1 < stack.size(); k += 2) {
      all.emplace_back(std::move(stack[k].value), std::move(stack[k + 1].value));
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const DictEntry& a, const DictEntry& b) { return a.first < b.first; });
    std::vector<DictEntry>& out = dict.asDict();
    for (size_t k = 0; k < all.size();) {
      size_t end = k + 1;
      while (end < all.size() && all[end].first == all[k].first) ++end;
      out.emplace_back(std::move(all[end - 1].first), std::move(all[k].second));
      k = end;
    }
  }
  shrink(stack, stack.size() - first);
  push(stack, std::move(dict), s);
}

namespace {

bool recordAction(const Captures& c, MatchState&, ParseStack& stack) {
  finishRecord(stack, c[0].si);
  return true;
}

bool sequenceAction(const Captures& c, MatchState&, ParseStack& stack) {
  finishSequence(stack, c[0].si);
  return true;
}

bool setAction(const Captures& c, MatchState&, ParseStack& stack) {
  finishSet(stack, c[0].si);
  return true;
}

bool dictionaryAction(const Captures& c, MatchState&, ParseStack& stack) {
  finishDictionary(stack, c[0].si);
  return true;
}

bool booleanAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::boolean(c[0].s == "#t"), c[0].si);
  return true;
}

bool floatAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::float32(parseFloat(c[1].s)), c[0].si);
  return true;
}

bool doubleAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::float64(parseDouble(c[0].s)), c[0].si);
  return true;
}

bool signedIntegerAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::integer(parseInteger(c[0].s)), c[0].si);
  return true;
}

bool stringAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::string(unescape(c[0].s, Escapes::string)), c[0].si);
  return true;
}

bool byteStringQuotedAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::byteString(unescape(c[1].s, Escapes::byteString)), c[0].si);
  return true;
}

bool byteStringHexAction(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::byteString(hexDecode(c[1].s)), c[0].si);
  return true;
}

bool byteStringBase64Action(const Captures& c, MatchState&, ParseStack& stack) {
  push(stack, Preserve::byteString(base64Decode(c[1].s)), c[0].si);
  return true;
}

bool symbolAction(const Captures& c, MatchState&, ParseStack& stack) {
  std::string_view text = c[0].s;
  std::string name = !text.empty() && text[0] == '|' ? unescape(text, Escapes::symbol) : std::string(text);
  push(stack, Preserve::symbolValue(std::move(name)), c[0].si);
  return true;
}

bool embeddedAction(const Captures& c, MatchState&, ParseStack& stack) {
  Preserve value = std::move(stack.back().value);
  stack.pop_back();
  value.embedded = true;
  push(stack, std::move(value), c[0].si);
  return true;
}

bool binaryValueAction(const Captures& c, MatchState&, ParseStack& stack) {
  Preserve bytes = std::move(stack.back().value);
  stack.pop_back();
  push(stack, decodePreserves(std::string_view(bytes.asBytes())), c[0].si);
  return true;
}

// Runs between an annotation and the value it annotates: the data model has
// no place for the annotation, so its entry goes and the annotated value
// stands alone.
bool dropAnnotation(const Captures&, MatchState&, ParseStack& stack) {
  stack.pop_back();
  return true;
}

}  // namespace

void bindValueActions(peg::Grammar& g) {
  g.action<ParseStack>("Record", recordAction);
  g.action<ParseStack>("Sequence", sequenceAction);
  g.action<ParseStack>("Dictionary", dictionaryAction);
  g.action<ParseStack>("Set", setAction);
  g.action<ParseStack>("Boolean", booleanAction);
  g.action<ParseStack>("Float", floatAction);
  g.action<ParseStack>("Double", doubleAction);
  g.action<ParseStack>("SignedInteger", signedIntegerAction);
  g.action<ParseStack>("String", stringAction);
  g.action<ParseStack>("ByteStringQuoted", byteStringQuotedAction);
  g.action<ParseStack>("ByteStringHex", byteStringHexAction);
  g.action<ParseStack>("ByteStringBase64", byteStringBase64Action);
  g.action<ParseStack>("Symbol", symbolAction);
  g.action<ParseStack>("Embedded", embeddedAction);
  g.action<ParseStack>("BinaryValue", binaryValueAction);
  g.step<ParseStack>("dropAnnotation", dropAnnotation);
}

}  // namespace preserves
