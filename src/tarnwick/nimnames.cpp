// What Nim's lexer makes of a name: whether a text is an identifier, a
// keyword, or something that can stand between back-quotes, and when two
// names are one identifier to the compiler.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

#include "errors/errors.h"
#include "tarnwick/generator.h"

namespace tarnwick {

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Nim reads every byte from 0x80 up as a letter, so UTF-8 names pass.
bool isIdentStart(unsigned char c) { return isAsciiLetter(c) || c >= 0x80; }
bool isIdentPart(unsigned char c) { return isIdentStart(c) || isDigit(c) || c == '_'; }
bool isOperatorChar(unsigned char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '\\': case '<': case '>': case '=':
    case '!': case '?': case '^': case '.': case '|': case '&': case '%': case '$':
    case '@': case '~':
      return true;
    default:
      return false;
  }
}

// The length of the identifier at `pos`, 0 when none stands there. Nim
// refuses a doubled or a trailing underscore.
size_t identifierAt(std::string_view s, size_t pos) {
  if (pos >= s.size() || !isIdentStart(static_cast<unsigned char>(s[pos]))) return 0;
  size_t end = pos + 1;
  while (end < s.size() && isIdentPart(static_cast<unsigned char>(s[end]))) {
    if (s[end] == '_' && (end + 1 == s.size() || !isIdentPart(static_cast<unsigned char>(s[end + 1])) ||
                          s[end + 1] == '_')) {
      return 0;
    }
    ++end;
  }
  return end - pos;
}

// A decimal number as the value printer writes one: digits, a fraction, an
// exponent, and the single-precision suffix.
size_t numberAt(std::string_view s, size_t pos) {
  size_t i = pos;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) ++i;
    return i > start;
  };
  if (!digits()) return 0;
  if (i + 1 < s.size() && s[i] == '.' && isDigit(static_cast<unsigned char>(s[i + 1]))) {
    ++i;
    digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return 0;
  }
  // An integer beyond 64 bits is no Nim literal.
  const std::string_view whole = s.substr(pos, i - pos);
  if (whole.find_first_not_of("0123456789") == std::string_view::npos &&
      (whole.size() > 19 || (whole.size() == 19 && whole > "9223372036854775807"))) {
    return 0;
  }
  if (i < s.size() && (s[i] == 'f' || s[i] == 'F')) ++i;
  // A letter or digit right after would make the lexer read another number.
  if (i < s.size() && isIdentPart(static_cast<unsigned char>(s[i]))) return 0;
  return i - pos;
}

// A string literal at `pos` (which holds '"') with escapes Nim knows.
size_t stringAt(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1 - pos;
    if (c < 0x20 || c == 0x7f) return 0;
    if (c == '\\') {
      if (i + 1 >= s.size()) return 0;
      switch (s[i + 1]) {
        case '\\': case '"': case '\'': case 'n': case 'r': case 't': case 'b': case 'f':
        case 'v': case 'a': case 'e': case 'c': case 'l':
          i += 2;
          continue;
        case 'u': {
          size_t n = 0;
          while (n < 4 && i + 2 + n < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 2 + n]))) ++n;
          if (n != 4) return 0;
          i += 6;
          continue;
        }
        default:
          return 0;
      }
    }
    ++i;
  }
  return 0;  // a lone quote
}

}  // namespace

std::string nimIdentKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (i > 0 && c == '_') continue;
    if (i > 0 && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    key.push_back(c);
  }
  return key;
}

bool isNimKeyword(std::string_view name) {
  static constexpr std::array<std::string_view, 66> keywords = {
      "addr",     "and",      "as",       "asm",       "bind",   "block",  "break",   "case",
      "cast",     "concept",  "const",    "continue",  "converter", "defer", "discard", "distinct",
      "div",      "do",       "elif",     "else",      "end",    "enum",   "except",  "export",
      "finally",  "for",      "from",     "func",      "if",     "import", "in",      "include",
      "interface", "is",      "isnot",    "iterator",  "let",    "macro",  "method",  "mixin",
      "mod",      "nil",      "not",      "notin",     "object", "of",     "or",      "out",
      "proc",     "ptr",      "raise",    "ref",       "return", "shl",    "shr",     "static",
      "template", "try",      "tuple",    "type",      "using",  "var",    "when",    "while",
      "xor",      "yield"};
  const std::string key = nimIdentKey(name);
  for (std::string_view k : keywords) {
    if (key == k) return true;
  }
  return false;
}

bool isNimIdentifier(std::string_view name) {
  return !name.empty() && identifierAt(name, 0) == name.size() && !isNimKeyword(name);
}

bool canBackQuote(std::string_view text) {
  // Between back-quotes Nim reads identifiers, keywords, numbers, string
  // literals, operators and brackets, and joins them into one name; any
  // other byte ends the quote early or is refused.
  if (text.empty()) return false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    if (isIdentStart(c)) {
      n = identifierAt(text, i);
      // A string right after an identifier is one raw-string token.
    } else if (isDigit(c)) {
      n = numberAt(text, i);
    } else if (c == '"') {
      n = stringAt(text, i);
      // An empty string adds nothing to the name, which may then be empty.
      if (n == 2) n = 0;
    } else if (isOperatorChar(c) || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' ||
               c == '}') {
      n = 1;
    }
    if (n == 0) return false;
    i += n;
  }
  return true;
}

TypeTable::TypeTable() {
  // Generated code names these in every module, and E is the generic
  // parameter of every embeddable type: a definition by one of these names
  // would stand in for them.
  for (const char* name : {"Preserve", "E", "BiggestInt", "BigInt", "HashedSet", "HashSet", "TableRef"}) {
    claim(name, "used by the generated code", {});
  }
}

void TypeTable::reserve(size_t n) {
  size_t want = 16;
  while (want * 3 < n * 4) want *= 2;
  if (want > slots_.size()) growSlots(want);
}

const char* TypeTable::keep(std::string_view name, uint8_t prefix, std::string_view subject) {
  // The subject's size plus one, or 0 for a subject that is the name.
  const bool same = subject == name;
  uint64_t code = same ? 0 : uint64_t(subject.size()) + 1;
  unsigned char varint[10];
  size_t varintSize = 0;
  do {
    varint[varintSize++] = static_cast<unsigned char>((code & 0x7F) | (code > 0x7F ? 0x80 : 0));
    code >>= 7;
  } while (code != 0);
  const size_t size = name.size() + 1 + varintSize + (same ? 0 : subject.size());
  char* at = text_.take(size);
  char* p = at;
  if (!name.empty()) std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = static_cast<char>(prefix);
  std::memcpy(p, varint, varintSize);
  p += varintSize;
  if (!same && !subject.empty()) std::memcpy(p, subject.data(), subject.size());
  return at;
}

std::string TypeTable::originOf(const Claim& c) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(c.name + c.nameSize);
  const char* prefix = prefixes_[*p++];
  uint64_t code = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = *p++;
    code |= uint64_t(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  const std::string_view subject =
      code == 0 ? nameOf(c) : std::string_view(reinterpret_cast<const char*>(p), size_t(code - 1));
  return prefix + std::string(subject);
}

void TypeTable::growSlots(size_t size) {
  std::vector<uint64_t> bigger(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const uint64_t v = slots_[i];
    if (v == 0) continue;
    size_t slot = size_t(v >> 32) & mask;
    while (bigger[slot] != 0) slot = (slot + 1) & mask;
    bigger[slot] = v;
  }
  slots_.swap(bigger);
}

uint8_t TypeTable::prefixNumber(const char* prefix) {
  for (size_t i = 0; i < prefixes_.size(); ++i) {
    if (prefixes_[i] == prefix) return uint8_t(i);
  }
  // The prefixes are the callers' literals: a few.
  if (prefixes_.size() > UINT8_MAX) throw std::logic_error("too many claim prefixes");
  prefixes_.push_back(prefix);
  return uint8_t(prefixes_.size() - 1);
}

void TypeTable::claim(std::string_view name, uint64_t h, const char* originPrefix, std::string_view originSubject) {
  if ((claims_.size() + 1) * 4 > slots_.size() * 3) growSlots(slots_.empty() ? 16 : slots_.size() * 2);
  const uint64_t tag = h & 0xFFFFFFFF00000000u;
  const size_t mask = slots_.size() - 1;
  size_t slot = size_t(h >> 32) & mask;
  for (;; slot = (slot + 1) & mask) {
    const uint64_t v = slots_[slot];
    if (v == 0) break;
    if ((v & 0xFFFFFFFF00000000u) != tag) continue;
    const Claim& first = claims_[(v & 0xFFFFFFFFu) - 1];
    if (!nimKeysEqual(nameOf(first), name)) continue;
    throw errors::ValueError(std::string(name) + " (" + originPrefix + std::string(originSubject) +
                             ") and " + std::string(nameOf(first)) + " (" + originOf(first) +
                             ") are one Nim identifier");
  }
  if (name.size() > UINT32_MAX || claims_.size() >= UINT32_MAX) throw std::length_error("type table full");
  const char* at = keep(name, prefixNumber(originPrefix), originSubject);
  unput_.push_back(uint32_t(claims_.size()));
  claims_.push_back(Claim{at, uint32_t(name.size()), 0});
  slots_[slot] = tag | claims_.size();
}

const TypeTable::Claim* TypeTable::claimOf(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  // Equal names have equal keys, and no two claims one key.
  const uint64_t h = nimKeyHash(name);
  const uint64_t tag = h & 0xFFFFFFFF00000000u;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = size_t(h >> 32) & mask;; slot = (slot + 1) & mask) {
    const uint64_t v = slots_[slot];
    if (v == 0) return nullptr;
    if ((v & 0xFFFFFFFF00000000u) != tag) continue;
    const Claim& c = claims_[(v & 0xFFFFFFFFu) - 1];
    if (nimKeysEqual(nameOf(c), name)) return nameOf(c) == name ? &c : nullptr;
  }
}

void TypeTable::putAt(Claim& c, TypeSpec&& value) {
  if (c.entry != 0) {
    entries_[c.entry - 1].second = std::move(value);
    return;
  }
  entries_.push_back(Entry{Name(&c), std::move(value)});
  c.entry = uint32_t(entries_.size());
}

void TypeTable::put(std::string_view name, TypeSpec value) {
  if (isQuoted(name)) quotedPut_ = true;
  for (size_t k = unput_.size(); k-- > 0;) {
    Claim& c = claims_[unput_[k]];
    if (nameOf(c) == name) {
      unput_.erase(unput_.begin() + std::ptrdiff_t(k));
      putAt(c, std::move(value));
      return;
    }
  }
  const Claim* c = claimOf(name);
  // The claim is what finds a type again, and what refuses a second name
  // Nim takes for this one.
  if (!c) throw std::logic_error("type " + std::string(name) + " put without being claimed");
  putAt(const_cast<Claim&>(*c), std::move(value));
}

const TypeSpec* TypeTable::find(std::string_view name) const {
  const Claim* c = claimOf(name);
  return c && c->entry != 0 ? &entries_[c->entry - 1].second : nullptr;
}

const TypeSpec& TypeTable::at(std::string_view name) const {
  const TypeSpec* t = find(name);
  if (!t) throw errors::KeyError("key not found: " + std::string(name));
  return *t;
}

void NimNames::add(std::string_view name, std::string_view shown, bool shownIsName) {
  constexpr size_t fewNames = 8;
  const uint32_t next = uint32_t(entries_.size());
  uint32_t held = HashIndex::none;
  if (entries_.size() < fewNames) {
    for (uint32_t i = 0; i < next; ++i) {
      if (nimKeysEqual(entries_[i].name, name)) {
        held = i;
        break;
      }
    }
  } else {
    if (index_.size() == 0) {
      for (uint32_t i = 0; i < next; ++i) {
        index_.insert(nimKeyHash(entries_[i].name), i, [](uint32_t) { return false; });
      }
    }
    auto [found, inserted] = index_.insert(nimKeyHash(name), next, [&](uint32_t i) {
      return nimKeysEqual(entries_[i].name, name);
    });
    if (!inserted) held = found;
  }
  if (held == HashIndex::none) {
    entries_.push_back(Entry{std::string(name), std::string(shownIsName ? std::string_view() : shown),
                             shownIsName});
    return;
  }
  throw errors::ValueError(std::string(what_) + " " + entries_[held].showing() + " and " +
                           std::string(shownIsName ? name : shown) + " are one Nim identifier");
}

}  // namespace tarnwick
