// The text syntax of values: one output string grows by appending.
#include <cstdio>
#include <string>

#include "preserves/preserves.h"

namespace preserves {

namespace {

// Writes at most 16 significant digits, far fewer characters than the buffer holds, then adjusts
// the text: 2 becomes 2.0, while 1e+20 stays as it is because its letter already marks it as a
// floating-point number.
void appendNumber(std::string& out, double x) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.16g", x);
  std::string text(buffer, static_cast<size_t>(n));
  bool hasPointOrLetter = false;
  for (char& c : text) {
    // A decimal comma comes from the locale; the text syntax wants a point.
    if (c == ',') c = '.';
    if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) hasPointOrLetter = true;
  }
  // Without a point or an exponent the reader would take the text for a SignedInteger, and the
  // value would change kind.
  if (!hasPointOrLetter) text += ".0";
  char last = text.back();
  // C libraries spell not-a-number in several ways, such as -nan or nan(...), so the last
  // character decides and the sign is dropped. A lower-case inf or -inf ends in f and passes
  // through unchanged.
  if (last == 'n' || last == 'N' || last == 'D' || last == 'd' || last == ')') {
    text = "nan";
  } else if (last == 'F') {
    text = text.front() == '-' ? "-inf" : "inf";
  }
  out += text;
}

void appendEscaped(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // control characters below; as unsigned it is copied unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      // Lower case here but upper case from 0x0E on: both are how this
      // output has always looked, and readers take either.
      case 0x0B: out += "\\u000b"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      case 0x22: out += "\\\""; continue;
      case 0x5C: out += "\\\\"; continue;
      default: break;
    }
    if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

// Each three bytes form a 24-bit group that is cut into four 6-bit indexes, highest first: FF 00
// 01 gives 63, 48, 0, 1 and so /wAB.
void appendBase64(std::string& out, const std::string& bytes) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[group >> 18];
    out += alphabet[(group >> 12) & 0x3F];
    out += alphabet[(group >> 6) & 0x3F];
    out += alphabet[group & 0x3F];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // One or two bytes are left, placed at the top of the group with zero bits below. FF alone gives
  // /w== and FF 00 gives /wA=, so the output length is a multiple of four.
  uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out += alphabet[group >> 18];
  out += alphabet[(group >> 12) & 0x3F];
  out += rest == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
  out += '=';
}

// Printable ASCII without the double quote and the backslash: exactly what
// the text reader takes unescaped inside #"...".
bool quotable(const std::string& bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || byte == 0x22 || byte == 0x5C) return false;
  }
  // Empty bytes get here too and are written as #"".
  return true;
}

void appendByteString(std::string& out, const std::string& bytes) {
  // The quoted form needs no escaping because one unsuitable byte sends the whole string to
  // base64: the bytes 61 22 become #[YSI=].
  if (quotable(bytes)) {
    out += "#\"";
    out += bytes;
    out += '"';
  } else {
    out += "#[";
    appendBase64(out, bytes);
    out += ']';
  }
}

void appendSeparated(std::string& out, const std::vector<Preserve>& elements) {
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += ' ';
    concat(out, elements[i]);
  }
}

void appendRecord(std::string& out, const std::vector<Preserve>& elements) {
  // Must come before back(), which is undefined on an empty vector.
  if (elements.empty()) {
    throw errors::AssertionDefect("printer.cpp `0 < pr.record.len` a record holds its label");
  }
  out += '<';
  // The label is stored last but written first: the elements 1, 2, point give <point 1 2>.
  concat(out, elements.back());
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    out += ' ';
    concat(out, elements[i]);
  }
  out += '>';
}

void appendDict(std::string& out, const std::vector<DictEntry>& pairs) {
  out += '{';
  // Entries are written in the order held, which is ascending by key when dictPut filled the
  // dictionary, so insertion order does not show.
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ' ';
    concat(out, pairs[i].first);
    out += ": ";
    concat(out, pairs[i].second);
  }
  out += '}';
}

}  // namespace

// Appends one value and is called again by the compound helpers for each element, so the call
// depth follows the nesting of the value. The embedded flag is independent of the kind and is
// written first, at whatever level it occurs: an embedded 1 gives #!1.
void concat(std::string& out, const Preserve& value) {
  if (value.embedded) out += "#!";
  switch (value.kind()) {
    case pkBoolean: out += value.asBool() ? "#t" : "#f"; return;
    case pkFloat:
      // Widening to double is exact, so the digits are those of the stored float: 0.1 prints as
      // 0.1000000014901161f. The suffix keeps it apart from a Double.
      appendNumber(out, static_cast<double>(value.asFloat()));
      out += 'f';
      return;
    case pkDouble: appendNumber(out, value.asDouble()); return;
    case pkSignedInteger: out += std::to_string(value.asInt()); return;
    case pkBigInteger: out += value.asBigInt().get_str(10); return;
    case pkString:
      out += '"';
      appendEscaped(out, value.asString());
      out += '"';
      return;
    case pkByteString: appendByteString(out, value.asBytes()); return;
    case pkSymbol: appendEscaped(out, value.asSymbol()); return;
    case pkRecord: appendRecord(out, value.asRecord()); return;
    case pkSequence:
      out += '[';
      appendSeparated(out, value.asSequence());
      out += ']';
      return;
    case pkSet:
      out += "#{";
      appendSeparated(out, value.asSet());
      out += '}';
      return;
    case pkDictionary: appendDict(out, value.asDict()); return;
    // This kind has no payload text; it adds nothing beyond the marker, if the flag is set.
    case pkEmbedded: return;
  }
}

std::string toString(const Preserve& value) {
  std::string out;
  concat(out, value);
  return out;
}

}  // namespace preserves
