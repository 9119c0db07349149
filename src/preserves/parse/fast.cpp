#include "preserves/parse/fast.h"

#include <cstring>

#include "preserves/parse/actions.h"
#include "preserves/parse/convert.h"

namespace preserves {

namespace {

// Each step below mirrors one rule of the text grammar; a comment names it
// where the mirror is not plain.
class FastReader {
 public:
  FastReader(std::string_view text, ParseStack& stack)
      : t_(text), s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), st_(stack) {}

  // Document <- Value Whitespace END
  bool document() {
    if (!value(0)) return false;
    ws();
    return i_ == n_;
  }

  // One rule at `pos`: true with pos past it, else false with the stack as
  // it was (pos unchanged).
  bool rule(FastRule which, size_t& pos) {
    size_t height = st_.size();
    i_ = pos;
    bool ok = false;
    if (i_ < n_) {
      switch (which) {
        case FastRule::value: ok = value(0); break;
        case FastRule::symbol: ok = s_[i_] == '|' ? quotedSymbol(i_) : symbol(i_); break;
        case FastRule::nonSymbolAtom: ok = atom(i_, true); break;
        case FastRule::literalAtom: ok = atom(i_, false); break;
      }
    }
    if (ok) {
      pos = i_;
    } else {
      st_.resize(height);
    }
    return ok;
  }

 private:
  std::string_view t_;
  const unsigned char* s_;
  size_t n_;
  size_t i_ = 0;
  ParseStack& st_;

  static bool isWs(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20 || c == ','; }
  static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  static bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool isXdigit(unsigned char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }
  static bool isPunct(unsigned char c) {
    switch (c) {
      case '!': case '$': case '%': case '&': case '*': case '+': case '.': case '/':
      case '=': case '?': case '^': case '_': case '~':
        return true;
      default:
        return false;
    }
  }
  static bool isBase64(unsigned char c) {
    return c == '+' || c == '-' || (c >= 0x2F && c <= 0x39) || c == '=' || (c >= 0x41 && c <= 0x5A) ||
           c == '_' || (c >= 0x61 && c <= 0x7A);
  }

  bool has(size_t p) const { return p < n_; }
  bool at(size_t p, unsigned char c) const { return p < n_ && s_[p] == c; }
  bool digitAt(size_t p) const { return p < n_ && isDigit(s_[p]); }
  bool xdigitAt(size_t p) const { return p < n_ && isXdigit(s_[p]); }
  void ws() {
    while (i_ < n_ && isWs(s_[i_])) ++i_;
  }
  std::string_view text(size_t from, size_t to) const { return t_.substr(from, to - from); }
  void push(Preserve v, size_t pos) { st_.push_back({std::move(v), static_cast<int64_t>(pos)}); }

  // The bytes of a multi-byte Utf8Char at p, or 0.
  size_t multiByte(size_t p) const {
    unsigned char c = s_[p];
    size_t conts = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    if (conts == 0 || p + conts >= n_) return 0;
    for (size_t k = 1; k <= conts; ++k) {
      if (s_[p + k] < 0x80 || s_[p + k] > 0xBF) return 0;
    }
    return conts + 1;
  }

  // EscapeSequence <- Backslash ({0x22 0x5C "b" "f" "n" "r" "t" "{" "|"} / "u" Xdigit{4}): its length or 0.
  size_t escape(size_t p) const {
    if (!at(p, '\\') || !has(p + 1)) return 0;
    switch (s_[p + 1]) {
      case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't': case '{': case '|':
        return 2;
      case 'u':
        return xdigitAt(p + 2) && xdigitAt(p + 3) && xdigitAt(p + 4) && xdigitAt(p + 5) ? 6 : 0;
      default:
        return 0;
    }
  }

  // Value <- Whitespace (Record / Collection / Atom / Embedded / BinaryValue)
  //        / Whitespace "@" Value ANNOTATION Value / Whitespace ";" @0x0A Value
  // No alternative of the first form begins with "@" or ";".
  bool value(int depth) {
    if (depth >= kFastMaxDepth) throw FastHandover{};
    for (;;) {
      ws();
      if (i_ >= n_) return false;
      size_t start = i_;
      switch (s_[i_]) {
        case ';': {
          const void* nl = std::memchr(s_ + i_, 0x0A, n_ - i_);
          if (nl == nullptr) return false;
          i_ = static_cast<size_t>(static_cast<const unsigned char*>(nl) - s_) + 1;
          continue;  // the last alternative ends in a tail call: no nesting
        }
        case '@':
          ++i_;
          if (!value(depth + 1)) return false;
          st_.pop_back();
          return value(depth + 1);
        case '<': return record(start, depth);
        case '[': return sequence(start, depth);
        case '{': return dictionary(start, depth);
        case '"': return string(start);
        case '|': return quotedSymbol(start);
        case '#': return hash(start, depth);
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
          return number(start);
        default: return symbol(start);
      }
    }
  }

  // Boolean / Float / Double / SignedInteger / String, then ByteString when
  // `bytes`; the "=" Symbol form of the or-pattern's literal when not.
  bool atom(size_t start, bool bytes) {
    switch (s_[start]) {
      case '#':
        if (at(start + 1, 'f') || at(start + 1, 't')) return hash(start, 0);
        return bytes && byteString(start);
      case '"': return string(start);
      case '=':
        if (bytes || !has(start + 1)) return false;
        i_ = start + 1;
        return s_[i_] == '|' ? quotedSymbol(i_) : symbol(i_);
      case '-': case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return number(start);
      default: return false;
    }
  }

  // Record <- "<" Value Value* Whitespace ">". A Value fails where the next
  // byte after Whitespace is ">", and the record fails where a Value fails
  // elsewhere.
  bool record(size_t start, int depth) {
    ++i_;
    if (!value(depth + 1)) return false;
    for (;;) {
      ws();
      if (at(i_, '>')) break;
      if (!value(depth + 1)) return false;
    }
    ++i_;
    finishRecord(st_, static_cast<int64_t>(start));
    return true;
  }

  // Sequence <- "[" Whitespace (Value Whitespace)* "]", and Set alike.
  bool elements(unsigned char close, int depth) {
    for (;;) {
      ws();
      if (at(i_, close)) break;
      if (!value(depth + 1)) return false;
    }
    ++i_;
    return true;
  }

  bool sequence(size_t start, int depth) {
    ++i_;
    if (!elements(']', depth)) return false;
    finishSequence(st_, static_cast<int64_t>(start));
    return true;
  }

  bool set(size_t start, int depth) {
    i_ += 2;
    if (!elements('}', depth)) return false;
    finishSet(st_, static_cast<int64_t>(start));
    return true;
  }

  // Dictionary <- "{" Whitespace (Value Whitespace ":" Whitespace Value Whitespace)* "}"
  bool dictionary(size_t start, int depth) {
    ++i_;
    for (;;) {
      ws();
      if (at(i_, '}')) break;
      if (!value(depth + 1)) return false;
      ws();
      if (!at(i_, ':')) return false;
      ++i_;
      if (!value(depth + 1)) return false;
    }
    ++i_;
    finishDictionary(st_, static_cast<int64_t>(start));
    return true;
  }

  // Set, Boolean, the byte strings, Embedded and BinaryValue: their second
  // bytes tell them apart.
  bool hash(size_t start, int depth) {
    if (!has(start + 1)) return false;
    switch (s_[start + 1]) {
      case '{': return set(start, depth);
      case 'f': case 't':
        push(Preserve::boolean(s_[start + 1] == 't'), start);
        i_ = start + 2;
        return true;
      case '!': {
        i_ = start + 2;
        if (!value(depth + 1)) return false;
        // As the action: the inner entry goes, the marked value comes at
        // the marker's offset.
        Preserve v = std::move(st_.back().value);
        st_.pop_back();
        v.embedded = true;
        push(std::move(v), start);
        return true;
      }
      case '=': {
        // BinaryValue <- "#=" Whitespace ByteString
        i_ = start + 2;
        ws();
        if (!at(i_, '#') || !byteString(i_)) return false;
        Preserve bytes = std::move(st_.back().value);
        st_.pop_back();
        push(decodePreserves(std::string_view(bytes.asBytes())), start);
        return true;
      }
      default:
        return byteString(start);
    }
  }

  // ByteString <- ByteStringQuoted / ByteStringHex / ByteStringBase64, at a "#".
  bool byteString(size_t start) {
    if (!has(start + 1)) return false;
    switch (s_[start + 1]) {
      case '"': return quotedBytes(start);
      case 'x': return at(start + 2, '"') && hexBytes(start);
      case '[': return base64Bytes(start);
      default: return false;
    }
  }

  // ByteStringQuoted <- "#" >(0x22 >(ByteStringChar*) 0x22)
  // ByteStringChar <- ByteStringPlainChar / EscapeSequence / Backslash "x" Xdigit Xdigit
  bool quotedBytes(size_t start) {
    size_t p = start + 2;
    for (;;) {
      if (!has(p)) return false;
      unsigned char c = s_[p];
      if ((c >= 0x20 && c <= 0x21) || (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7E)) {
        ++p;
      } else if (size_t e = escape(p)) {
        p += e;
      } else if (c == '\\' && at(p + 1, 'x') && xdigitAt(p + 2) && xdigitAt(p + 3)) {
        p += 4;
      } else {
        break;
      }
    }
    if (!at(p, '"')) return false;
    push(Preserve::byteString(unescape(text(start + 1, p + 1), Escapes::byteString)), start);
    i_ = p + 1;
    return true;
  }

  // ByteStringHex <- "#x" 0x22 Whitespace >((Xdigit Xdigit Whitespace)*) 0x22
  bool hexBytes(size_t start) {
    i_ = start + 3;
    ws();
    size_t body = i_;
    while (xdigitAt(i_) && xdigitAt(i_ + 1)) {
      i_ += 2;
      ws();
    }
    if (!at(i_, '"')) return false;
    push(Preserve::byteString(hexDecode(text(body, i_))), start);
    ++i_;
    return true;
  }

  // ByteStringBase64 <- "#[" Whitespace >((Base64Char Whitespace)*) "]"
  bool base64Bytes(size_t start) {
    i_ = start + 2;
    ws();
    size_t body = i_;
    while (has(i_) && isBase64(s_[i_])) {
      ++i_;
      ws();
    }
    if (!at(i_, ']')) return false;
    push(Preserve::byteString(base64Decode(text(body, i_))), start);
    ++i_;
    return true;
  }

  // Float <- >FloatNumber "f"; Double <- FloatNumber; SignedInteger <- IntegerNumber
  // FloatNumber <- IntegerNumber ("." Digit+ "e" {"+" "-"}? Digit+ / "." Digit+ / "e" {"+" "-"}? Digit+)
  // IntegerNumber <- "-"? ("0" / {0x31-0x39} Digit*)
  bool number(size_t start) {
    size_t p = start;
    if (s_[p] == '-') ++p;
    if (at(p, '0')) {
      ++p;
    } else if (digitAt(p)) {
      while (digitAt(p)) ++p;
    } else {
      return false;  // nor is "-" the start of anything else
    }
    size_t intEnd = p;
    size_t floatEnd = 0;
    auto exponent = [&](size_t e) -> size_t {  // after "e": {"+" "-"}? Digit+, its end or 0
      if (at(e, '+') || at(e, '-')) ++e;
      if (!digitAt(e)) return 0;
      while (digitAt(e)) ++e;
      return e;
    };
    if (at(p, '.') && digitAt(p + 1)) {
      size_t r = p + 1;
      while (digitAt(r)) ++r;
      size_t e = at(r, 'e') ? exponent(r + 1) : 0;
      floatEnd = e != 0 ? e : r;
    } else if (at(p, 'e')) {
      floatEnd = exponent(p + 1);
    }
    if (floatEnd != 0 && at(floatEnd, 'f')) {
      push(Preserve::float32(parseFloat(text(start, floatEnd))), start);
      i_ = floatEnd + 1;
    } else if (floatEnd != 0) {
      push(Preserve::float64(parseDouble(text(start, floatEnd))), start);
      i_ = floatEnd;
    } else {
      push(Preserve::integer(parseInteger(text(start, intEnd))), start);
      i_ = intEnd;
    }
    return true;
  }

  // String <- 0x22 (StringChar / Backslash {0x20-0xFF})* 0x22
  bool string(size_t start) {
    size_t p = start + 1;
    for (;;) {
      if (!has(p)) return false;
      unsigned char c = s_[p];
      if (c == '"') break;
      if (c == '\\') {
        if (!has(p + 1) || s_[p + 1] < 0x20) return false;
        p += 2;
      } else if (c >= 0x20) {
        ++p;
      } else {
        return false;
      }
    }
    push(Preserve::string(unescape(text(start, p + 1), Escapes::string)), start);
    i_ = p + 1;
    return true;
  }

  // Symbol <- SymbolStart SymbolCont* (the "|" form is quotedSymbol)
  // SymbolStart <- Alpha / SymbolPunct / NonAsciiChar
  // SymbolCont <- Alpha / SymbolPunct / NonAsciiChar / Digit / "-"
  bool symbol(size_t start) {
    size_t p = start;
    unsigned char c = s_[p];
    if (isAlpha(c) || isPunct(c)) {
      ++p;
    } else if (size_t m = c >= 0x80 ? multiByte(p) : 0) {
      p += m;
    } else {
      return false;
    }
    while (has(p)) {
      c = s_[p];
      if (isAlpha(c) || isPunct(c) || isDigit(c) || c == '-') {
        ++p;
      } else if (size_t m = c >= 0x80 ? multiByte(p) : 0) {
        p += m;
      } else {
        break;
      }
    }
    push(Preserve::symbolValue(std::string(text(start, p))), start);
    i_ = p;
    return true;
  }

  // "|" QuotedSymbolChar* "|"
  // QuotedSymbolChar <- UnescapedChar / EscapeSequence
  // UnescapedChar <- !EscapeSequence !"|" Utf8Char
  bool quotedSymbol(size_t start) {
    size_t p = start + 1;
    for (;;) {
      if (!has(p)) return false;
      if (size_t e = escape(p)) {
        p += e;
      } else if (s_[p] == '|') {
        break;
      } else if (s_[p] < 0x80) {
        ++p;
      } else if (size_t m = multiByte(p)) {
        p += m;
      } else {
        return false;
      }
    }
    push(Preserve::symbolValue(unescape(text(start, p + 1), Escapes::symbol)), start);
    i_ = p + 1;
    return true;
  }
};

}  // namespace

bool readFast(std::string_view text, ParseStack& stack) {
  try {
    return FastReader(text, stack).document() && stack.size() == 1;
  } catch (const errors::Error&) {
    // A conversion failed: the engine raises it, or whatever comes first.
    return false;
  } catch (const FastHandover&) {
    return false;
  }
}

bool readRuleFast(FastRule rule, std::string_view text, size_t& pos, ParseStack& stack) {
  return FastReader(text, stack).rule(rule, pos);
}

}  // namespace preserves
