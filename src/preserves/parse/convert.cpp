/*
 * Turns the matched text of literals into the bytes and numbers that the value actions put on the
 * parse stack. Quoted text runs through one loop that picks the escapes by kind of literal and
 * leaves hex bytes, code points and control letters to small helpers. Hex and base64 text is
 * gathered digit by digit with whitespace passed over, and a float is made from the parsed double.
 * No state outlives a call; misplaced padding and unusable integers throw.
 */
#include "preserves/parse/convert.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "errors/errors.h"

namespace preserves {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The comma counts as whitespace, so hexDecode reads "48,65" as the two bytes of "He".
bool isWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }

// The byte after "\x", read from a window of the two bytes at `k`: an
// optional "0x" or "#", then hex digits with "_" passed over. Returns the
// number of bytes consumed, 0 when no digit was read.
size_t readHexByte(std::string_view t, size_t k, unsigned char& out) {
  // The caller keeps `k` within the text, so `end - k` cannot wrap; near the end the window
  // shrinks to what is left.
  size_t end = std::min(k + 2, t.size());
  size_t p = k;
  if (end - k == 2 && t[k] == '0' && (t[k + 1] == 'x' || t[k + 1] == 'X')) {
    p += 2;
  } else if (p < end && t[p] == '#') {
    ++p;
  }
  unsigned value = 0;
  int digits = 0;
  for (; p < end; ++p) {
    int d = hexDigit(t[p]);
    if (d >= 0) {
      value = value * 16 + static_cast<unsigned>(d);
      ++digits;
    } else if (t[p] != '_') {
      break;
    }
  }
  if (digits == 0) return 0;
  out = static_cast<unsigned char>(value);
  // Counts the "#" and "_" too, so that the caller steps over them: "4_" gives 4 with two bytes
  // consumed, "4g" gives 4 with one.
  return p - k;
}

// Four hex digits at `k`, or -1.
int32_t readHex4(std::string_view t, size_t k) {
  if (k + 4 > t.size()) return -1;
  int32_t v = 0;
  for (size_t i = k; i < k + 4; ++i) {
    int d = hexDigit(t[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// UTF-8 of any code point up to 0x10FFFF, surrogates included as three bytes.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For example 0xE9 becomes 0xC3 0xA9: the upper bits go into the lead byte, the low six into
    // the continuation byte.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Zero means "no such escape"; unescape tests the result as a condition, so no letter here may
// stand for a NUL byte.
char controlEscape(char c) {
  switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  return 63;  // "/" or "_": the grammar admits nothing else here
}

}  // namespace

// The first and last bytes are taken as delimiters and dropped unread; text shorter than two bytes
// gives an empty string.
std::string unescape(std::string_view t, Escapes escapes) {
  std::string out;
  if (t.size() < 2) return out;
  out.reserve(t.size() - 2);
  const size_t last = t.size() - 1;
  size_t i = 1;
  while (i < last) {
    char ch = t[i];
    // A backslash right before the closing delimiter has no partner and is copied as it is.
    if (ch != '\\' || i + 1 >= last) {
      out += ch;
      ++i;
      continue;
    }
    char c = t[i + 1];
    if (c == '"' || c == '\'' || c == '\\') {
      out += c;
      i += 2;
    } else if (c == 'x') {
      unsigned char byte = 0;
      size_t used = readHexByte(t, i + 2, byte);
      if (used == 0) {
        // No digit: the pair stands for nothing, so it stays as written.
        out += "\\x";
        i += 2;
      } else {
        out += static_cast<char>(byte);
        i += 2 + used;
      }
    } else if (char control = controlEscape(c)) {
      out += control;
      i += 2;
    } else if (c == '/' && escapes != Escapes::byteString) {
      out += '/';
      i += 2;
    } else if (c == '|' && escapes == Escapes::symbol) {
      out += '|';
      // The cut at `last` keeps the closing delimiter from being read as one of the four digits.
      i += 2;
    } else if (c == 'u' && escapes != Escapes::byteString && readHex4(t.substr(0, last), i + 2) >= 0) {
      uint32_t cp = static_cast<uint32_t>(readHex4(t, i + 2));
      i += 6;
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < last && t[i] == '\\' && t[i + 1] == 'u') {
        int32_t low = readHex4(t.substr(0, last), i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. Without
          // a fitting low half, `i` stays put, the high half is written alone and the loop reads
          // what follows afresh.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
          i += 6;
        }
      }
      appendUtf8(out, cp);
    } else {
      // Escapes that this kind of literal lacks keep their backslash, such as "\/" in a byte
      // string or "\|" outside a symbol.
      out += '\\';
      out += c;
      i += 2;
    }
  }
  return out;
}

std::string hexDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  // Holds the first digit of a pair, or -1 while none is waiting.
  int high = -1;
  for (char c : text) {
    if (isWhitespace(c)) continue;
    int d = hexDigit(c);
    if (high < 0) {
      high = d;
    } else {
      out += static_cast<char>(high * 16 + d);
      high = -1;
    }
  }
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string chars;
  // Where each kept character stood in `text`, so that the error below can give the place in the
  // text as written, whitespace included.
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isWhitespace(text[i])) continue;
    chars += text[i];
    offsets.push_back(i);
  }
  size_t n = chars.size();
  while (n > 0 && chars[n - 1] == '=') --n;
  for (size_t i = 0; i < n; ++i) {
    if (chars[i] == '=') {
      throw errors::ValueError("Invalid base64 format character `=` (ord 61) at location " +
                               std::to_string(offsets[i]) + ".");
    }
  }
  std::string out;
  out.reserve(n / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < n; ++i) {
    bits = (bits << 6) | static_cast<uint32_t>(base64Value(chars[i]));
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // Two leftover characters hold 12 bits, one byte and four spare bits: "QQ==" gives 1040, and
  // 1040 >> 4 is 65, "A". Three hold 18 bits, two bytes and two spare.
  if (count == 2) {
    out += static_cast<char>(bits >> 4);
  } else if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return out;
}

double parseDouble(std::string_view text) {
  // strtod rounds correctly and saturates to infinity or zero at the
  // extremes; from_chars leaves its target unchanged there.
  std::string copy(text);
  // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
  return std::strtod(copy.c_str(), nullptr);
}

float parseFloat(std::string_view text) {
  double d = parseDouble(text);
  // Beyond FLT_MAX the cast is undefined; round by hand: the midpoint to the
  // next power of two and above goes to infinity (ties to even).
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    constexpr double midpoint = 0x1.ffffffp127;
    // So 3.4028235e38, just above FLT_MAX, comes back as FLT_MAX, while 3.4028236e38 lies past the
    // midpoint and becomes infinity.
    float big = std::fabs(d) >= midpoint ? HUGE_VALF : FLT_MAX;
    return d < 0 ? -big : big;
  }
  return static_cast<float>(d);
}

int64_t parseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) throw errors::ValueError("Parsed integer outside of valid range");
  // from_chars stops at the first byte that does not fit and takes no leading "+", so "12a" and
  // "+5" both end here.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw errors::AssertionDefect("integer text not read whole: " + std::string(text));
  }
  return value;
}

}  // namespace preserves
