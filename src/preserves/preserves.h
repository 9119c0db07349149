// The Preserves value model: the value type, its equality and total order,
// sorted set and dictionary insertion, the text rendering and the binary
// decoder.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "errors/errors.h"

namespace preserves {

// Ordinals matter: values of different kinds are ordered by them, and the
// names are written into generated code.
enum PreserveKind : uint8_t {
  pkBoolean,
  pkFloat,
  pkDouble,
  pkSignedInteger,
  pkBigInteger,
  pkString,
  pkByteString,
  pkSymbol,
  pkRecord,
  pkSequence,
  pkSet,
  pkDictionary,
  pkEmbedded,
};

// The kind's name as written, e.g. "pkSymbol".
const char* kindName(PreserveKind kind);

using BigInt = mpz_class;
class Preserve;
using DictEntry = std::pair<Preserve, Preserve>;

// A Preserves value with value semantics: copies are deep and never share
// storage; moves are cheap. Reading a payload under the wrong kind raises
// FieldDefect.
class Preserve {
 public:
  // The default value: kind pkBoolean, false, not embedded.
  Preserve() = default;
  Preserve(const Preserve&) = default;
  Preserve(Preserve&&) noexcept = default;
  // Both assignments go through a temporary, so that a value may be assigned
  // one of its own elements (v = v.asSequence()[0]) without reading freed
  // storage.
  Preserve& operator=(const Preserve& other);
  Preserve& operator=(Preserve&& other) noexcept;
  ~Preserve() = default;
  void swap(Preserve& other) noexcept;

  PreserveKind kind() const { return kind_; }
  // True for a value written after "#!" (text) or tag 0x86 (binary).
  bool embedded = false;

  // Payload access, guarded by kind. Names follow the payload fields:
  // bool float double int bigint string bytes symbol record sequence set dict.
  bool& asBool();
  float& asFloat();
  double& asDouble();
  int64_t& asInt();
  BigInt& asBigInt();
  std::string& asString();
  std::string& asBytes();
  std::string& asSymbol();
  // Fields in order, then the label as the last element; never empty.
  std::vector<Preserve>& asRecord();
  std::vector<Preserve>& asSequence();
  // Ascending value order, no two equal; filled through incl().
  std::vector<Preserve>& asSet();
  // Ascending key order, no two keys equal; filled through dictPut().
  std::vector<DictEntry>& asDict();

  bool asBool() const { return const_cast<Preserve*>(this)->asBool(); }
  float asFloat() const { return const_cast<Preserve*>(this)->asFloat(); }
  double asDouble() const { return const_cast<Preserve*>(this)->asDouble(); }
  int64_t asInt() const { return const_cast<Preserve*>(this)->asInt(); }
  const BigInt& asBigInt() const { return const_cast<Preserve*>(this)->asBigInt(); }
  const std::string& asString() const { return const_cast<Preserve*>(this)->asString(); }
  const std::string& asBytes() const { return const_cast<Preserve*>(this)->asBytes(); }
  const std::string& asSymbol() const { return const_cast<Preserve*>(this)->asSymbol(); }
  const std::vector<Preserve>& asRecord() const { return const_cast<Preserve*>(this)->asRecord(); }
  const std::vector<Preserve>& asSequence() const {
    return const_cast<Preserve*>(this)->asSequence();
  }
  const std::vector<Preserve>& asSet() const { return const_cast<Preserve*>(this)->asSet(); }
  const std::vector<DictEntry>& asDict() const { return const_cast<Preserve*>(this)->asDict(); }

  // Constructors by kind; `embedded` is false.
  static Preserve boolean(bool value);
  static Preserve float32(float value);
  static Preserve float64(double value);
  static Preserve integer(int64_t value);
  static Preserve bigInteger(BigInt value);
  static Preserve string(std::string value);
  static Preserve byteString(std::string value);
  static Preserve symbolValue(std::string value);
  // `elements` holds the fields followed by the label.
  static Preserve record(std::vector<Preserve> elements);
  static Preserve sequence(std::vector<Preserve> elements = {});
  static Preserve emptySet();
  static Preserve emptyDictionary();
  static Preserve embeddedValue();

 private:
  using Payload = std::variant<bool, float, double, int64_t, BigInt, std::string,
                               std::vector<Preserve>, std::vector<DictEntry>, std::monostate>;
  static Preserve make(PreserveKind kind, Payload payload);
  PreserveKind kind_ = pkBoolean;
  Payload payload_ = false;
};

// A symbol holding a copy of `text`, unchanged.
Preserve symbol(std::string_view text);
// True exactly for kind pkDictionary; the embedded flag is not looked at.
bool isDictionary(const Preserve& value);

bool operator==(const Preserve& x, const Preserve& y);
bool operator<(const Preserve& x, const Preserve& y);

// Sorted insertion: the position is that of the first entry the new one sorts
// before; an element equal to one held adds nothing; a key already held keeps
// the stored key and takes the new value.
void incl(Preserve& set, const Preserve& element);
void dictPut(Preserve& dict, const Preserve& key, const Preserve& value);
// The same, taking the element, key and value over instead of copying them
// (a decoder or reader that is done with them saves a deep copy per level).
void incl(Preserve& set, Preserve&& element);
void dictPut(Preserve& dict, Preserve&& key, Preserve&& value);

// The text syntax: concat appends to `out`, toString returns a new string.
void concat(std::string& out, const Preserve& value);
std::string toString(const Preserve& value);

// Compound values nest at most this deep in what the decoder accepts.
inline constexpr int kMaxDecodeDepth = 1000;

// A byte stream over a string, for the binary decoder.
class ByteStream {
 public:
  explicit ByteStream(std::string_view data) : data_(data) {}
  bool atEnd() const { return pos_ >= data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  // Read one byte; IOError "cannot read from stream" at the end.
  uint8_t readByte();
  // Look at the next byte without consuming it; IOError at the end.
  uint8_t peekByte() const;
  // Read exactly n bytes; IOError when fewer remain.
  std::string_view readBytes(size_t n);

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Reads one value from the stream's position and leaves the position after it.
Preserve decodePreserves(ByteStream& stream);
// Reads one value from the start of `data`; bytes after it are ignored.
Preserve decodePreserves(std::string_view data);
int64_t readVarint(ByteStream& stream);
// ValueError "invalid Preserves stream" when `condition` is false.
void assertStream(bool condition);

}  // namespace preserves
