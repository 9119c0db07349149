// The value type: construction, guarded payload access and assignment.
#include <string>
#include <utility>

#include "preserves/preserves.h"

namespace preserves {

namespace {

// Raised by every accessor below before the payload is touched. The message names the field asked
// for, not the kind the value holds.
[[noreturn]] void fieldDefect(const char* field) {
  throw errors::FieldDefect(std::string("'") + field +
                            "' is not accessible using discriminant 'kind' of type 'Preserve'");
}

}  // namespace

const char* kindName(PreserveKind kind) {
  switch (kind) {
    case pkBoolean: return "pkBoolean";
    case pkFloat: return "pkFloat";
    case pkDouble: return "pkDouble";
    case pkSignedInteger: return "pkSignedInteger";
    case pkBigInteger: return "pkBigInteger";
    case pkString: return "pkString";
    case pkByteString: return "pkByteString";
    case pkSymbol: return "pkSymbol";
    case pkRecord: return "pkRecord";
    case pkSequence: return "pkSequence";
    case pkSet: return "pkSet";
    case pkDictionary: return "pkDictionary";
    case pkEmbedded: return "pkEmbedded";
  }
  // Reached by a value that matches no case. As the switch has no default label, a compiler can
  // warn about an enumerator left out.
  return "?";
}

// The copy is complete before this value changes, so a copy that throws leaves it as it was. It
// also lets a value be assigned from one of its own elements: the old payload, which holds that
// element, dies with the local at the end.
Preserve& Preserve::operator=(const Preserve& other) {
  Preserve copy(other);
  swap(copy);
  return *this;
}

// Moving into a local first matters when the source lies inside this value's own payload: it is
// taken out before the old payload is destroyed.
Preserve& Preserve::operator=(Preserve&& other) noexcept {
  Preserve taken(std::move(other));
  swap(taken);
  return *this;
}

// All three members must change places together: a kind left beside the other value's payload
// would pass the guard and then fail in std::get.
void Preserve::swap(Preserve& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(embedded, other.embedded);
  payload_.swap(other.payload_);
}

// Several kinds share one payload alternative (three use std::string, three
// std::vector<Preserve>), so the guard tests the kind, not the alternative.
#define PRESERVE_FIELD(Accessor, Type, Kind, Name)  \
  Type& Preserve::Accessor() {                      \
    if (kind_ != Kind) fieldDefect(Name);           \
    return std::get<Type>(payload_);                \
  }

// On a symbol, asString raises FieldDefect although the payload is a std::string too. The
// references are mutable: a push_back through asSet skips the ordering and duplicate check that
// incl makes.
PRESERVE_FIELD(asBool, bool, pkBoolean, "bool")
PRESERVE_FIELD(asFloat, float, pkFloat, "float")
PRESERVE_FIELD(asDouble, double, pkDouble, "double")
PRESERVE_FIELD(asInt, int64_t, pkSignedInteger, "int")
PRESERVE_FIELD(asBigInt, BigInt, pkBigInteger, "bigint")
PRESERVE_FIELD(asString, std::string, pkString, "string")
PRESERVE_FIELD(asBytes, std::string, pkByteString, "bytes")
PRESERVE_FIELD(asSymbol, std::string, pkSymbol, "symbol")
PRESERVE_FIELD(asRecord, std::vector<Preserve>, pkRecord, "record")
PRESERVE_FIELD(asSequence, std::vector<Preserve>, pkSequence, "sequence")
PRESERVE_FIELD(asSet, std::vector<Preserve>, pkSet, "set")
PRESERVE_FIELD(asDict, std::vector<DictEntry>, pkDictionary, "dict")

#undef PRESERVE_FIELD

Preserve Preserve::make(PreserveKind kind, Payload payload) {
  // Nothing checks that the kind fits the payload, so each factory below must pass the alternative
  // its accessor reads.
  Preserve v;
  v.kind_ = kind;
  v.payload_ = std::move(payload);
  return v;
}

Preserve Preserve::boolean(bool value) { return make(pkBoolean, value); }

Preserve Preserve::float32(float value) { return make(pkFloat, value); }

Preserve Preserve::float64(double value) { return make(pkDouble, value); }

Preserve Preserve::integer(int64_t value) { return make(pkSignedInteger, value); }

Preserve Preserve::bigInteger(BigInt value) { return make(pkBigInteger, std::move(value)); }

Preserve Preserve::string(std::string value) { return make(pkString, std::move(value)); }

Preserve Preserve::byteString(std::string value) { return make(pkByteString, std::move(value)); }

Preserve Preserve::symbolValue(std::string value) { return make(pkSymbol, std::move(value)); }

Preserve Preserve::record(std::vector<Preserve> elements) {
  return make(pkRecord, std::move(elements));
}

Preserve Preserve::sequence(std::vector<Preserve> elements) {
  return make(pkSequence, std::move(elements));
}

// Starts empty; incl then adds elements in order, dropping equal ones.
Preserve Preserve::emptySet() { return make(pkSet, std::vector<Preserve>()); }

Preserve Preserve::emptyDictionary() { return make(pkDictionary, std::vector<DictEntry>()); }

// No accessor above reads this kind, so its payload is the empty monostate.
Preserve Preserve::embeddedValue() { return make(pkEmbedded, std::monostate()); }

Preserve symbol(std::string_view text) { return Preserve::symbolValue(std::string(text)); }

bool isDictionary(const Preserve& value) { return value.kind() == pkDictionary; }

}  // namespace preserves
