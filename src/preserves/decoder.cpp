// The binary decoder: one pass front to back, looking at most one byte ahead.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "preserves/preserves.h"

namespace preserves {

namespace {

constexpr uint8_t kEndMarker = 0x84;
constexpr uint8_t kEmbeddedPrefix = 0x86;

[[noreturn]] void endOfInput() { throw errors::IOError("cannot read from stream"); }

// n bytes as a big-endian two's-complement integer, 1 <= n <= 8.
int64_t signedFromBytes(std::string_view bytes) {
  uint64_t u = 0;
  for (char c : bytes) u = u << 8 | static_cast<unsigned char>(c);
  size_t unused = 64 - 8 * bytes.size();
  // Shift the sign bit into place and back, arithmetically, to extend it.
  return static_cast<int64_t>(u << unused) >> unused;
}

BigInt bigFromBytes(std::string_view bytes) {
  BigInt result;  // zero, also for no bytes at all
  if (bytes.empty()) return result;
  mpz_import(result.get_mpz_t(), bytes.size(), 1, 1, 1, 0, bytes.data());
  if (static_cast<unsigned char>(bytes[0]) >= 0x80) {
    BigInt modulus;
    mpz_ui_pow_ui(modulus.get_mpz_t(), 2, 8 * bytes.size());
    result -= modulus;
  }
  return result;
}

// A length from a varint: the caller takes the bytes only when they are all
// there, so a huge declared length allocates nothing.
std::string_view readPayload(ByteStream& stream) {
  auto n = static_cast<uint64_t>(readVarint(stream));
  if (n > stream.remaining()) endOfInput();
  return stream.readBytes(static_cast<size_t>(n));
}

class Decoder {
 public:
  explicit Decoder(ByteStream& stream) : stream_(stream) {}

  // `depth` counts the compounds around the value being read.
  Preserve value(int depth) {
    uint8_t tag = stream_.readByte();
    // A run of prefixes is one embedded value, read in a loop so that a long
    // run costs no stack.
    bool embedded = false;
    while (tag == kEmbeddedPrefix) {
      embedded = true;
      tag = stream_.readByte();
    }
    // Atoms are read apart, so that the frames on the recursive path through
    // compounds stay small.
    Preserve result = tag >= 0xB4 && tag <= 0xB7 ? compound(tag, depth) : atom(tag);
    if (embedded) result.embedded = true;
    return result;
  }

 private:
  Preserve atom(uint8_t tag) {
    switch (tag) {
      case 0x80: return Preserve::boolean(false);
      case 0x81: return Preserve::boolean(true);
      case 0x82: {
        std::string_view b = stream_.readBytes(4);
        uint32_t bits = 0;
        for (char c : b) bits = bits << 8 | static_cast<unsigned char>(c);
        return Preserve::float32(std::bit_cast<float>(bits));
      }
      case 0x83: {
        std::string_view b = stream_.readBytes(8);
        uint64_t bits = 0;
        for (char c : b) bits = bits << 8 | static_cast<unsigned char>(c);
        return Preserve::float64(std::bit_cast<double>(bits));
      }
      case 0xB0: return Preserve::bigInteger(bigFromBytes(readPayload(stream_)));
      case 0xB1: return Preserve::string(std::string(readPayload(stream_)));
      case 0xB2: return Preserve::byteString(std::string(readPayload(stream_)));
      case 0xB3: return Preserve::symbolValue(std::string(readPayload(stream_)));
      default: break;
    }
    if (tag >= 0x90 && tag <= 0x9C) return Preserve::integer(tag - 0x90);
    if (tag >= 0x9D && tag <= 0x9F) return Preserve::integer(tag - 0xA0);
    if (tag >= 0xA0 && tag <= 0xA7) {
      return Preserve::integer(signedFromBytes(stream_.readBytes((tag & 0x0F) + 1)));
    }
    if (tag >= 0xA8 && tag <= 0xAF) {
      return Preserve::bigInteger(bigFromBytes(stream_.readBytes((tag & 0x0F) + 1)));
    }
    // 0x84 where a value is expected, the annotation tag 0x85, and every byte
    // that starts no value.
    assertStream(false);
    return Preserve();
  }

  // True after consuming the end marker.
  bool atEndMarker() {
    if (stream_.peekByte() != kEndMarker) return false;
    stream_.readByte();
    return true;
  }

  Preserve compound(uint8_t tag, int depth) {
    if (depth >= kMaxDecodeDepth) {
      throw errors::ValueError("Preserves stream nested deeper than " +
                               std::to_string(kMaxDecodeDepth) + " levels");
    }
    int inner = depth + 1;
    switch (tag) {
      case 0xB4: {
        // The label comes first in the stream but last in the record.
        Preserve label = value(inner);
        std::vector<Preserve> elements;
        while (!atEndMarker()) elements.push_back(value(inner));
        elements.push_back(std::move(label));
        return Preserve::record(std::move(elements));
      }
      case 0xB5: {
        std::vector<Preserve> elements;
        while (!atEndMarker()) elements.push_back(value(inner));
        return Preserve::sequence(std::move(elements));
      }
      case 0xB6: {
        Preserve set = Preserve::emptySet();
        while (!atEndMarker()) incl(set, value(inner));
        return set;
      }
      default: {
        Preserve dict = Preserve::emptyDictionary();
        while (!atEndMarker()) {
          Preserve key = value(inner);
          Preserve val = value(inner);
          dictPut(dict, std::move(key), std::move(val));
        }
        return dict;
      }
    }
  }

  ByteStream& stream_;
};

}  // namespace

uint8_t ByteStream::readByte() {
  if (atEnd()) endOfInput();
  return static_cast<uint8_t>(data_[pos_++]);
}

uint8_t ByteStream::peekByte() const {
  if (atEnd()) endOfInput();
  return static_cast<uint8_t>(data_[pos_]);
}

std::string_view ByteStream::readBytes(size_t n) {
  if (n > remaining()) endOfInput();
  std::string_view bytes = data_.substr(pos_, n);
  pos_ += n;
  return bytes;
}

void assertStream(bool condition) {
  if (!condition) throw errors::ValueError("invalid Preserves stream");
}

int64_t readVarint(ByteStream& stream) {
  // Least significant group first, at most eleven bytes. Bits that would
  // land beyond the 64th are dropped; no input holds that many bytes anyway.
  uint64_t value = 0;
  for (unsigned shift = 0; shift <= 70; shift += 7) {
    // A varint cut off by the end of the input is a truncation like any
    // other, not a shorter number.
    uint8_t byte = stream.readByte();
    if (shift < 64) value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return static_cast<int64_t>(value);
}

Preserve decodePreserves(ByteStream& stream) { return Decoder(stream).value(0); }

Preserve decodePreserves(std::string_view data) {
  ByteStream stream(data);
  return decodePreserves(stream);
}

}  // namespace preserves
