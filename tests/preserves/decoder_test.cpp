/*
 * Feeds hand-written byte strings to the Preserves decoder and checks the value, or the error,
 * that comes back. Accepted inputs run through expectDecodings, which compares both the kind and
 * the printed text of the result. Refused inputs run through expectRefusals, which separates
 * malformed bytes (ValueError) from input that ends too early (IOError). A few tests work on a
 * ByteStream directly, where the position after a read matters as much as the value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builders.h"
#include "preserves/preserves.h"

namespace preserves {
namespace {

using namespace preserves::testing;

// Takes ints so that bytes above 0x7F can be listed without a narrowing error, and appends them
// one by one so that zero bytes count towards the length instead of ending the string.
std::string hexBytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int x : bytes) out += static_cast<char>(x);
  return out;
}

struct Decoded {
  std::string input;
  PreserveKind kind;
  std::string rendering;
};

// The kind is checked besides the text because the text alone is ambiguous: a signed integer 5 and
// a big integer 5 both print as 5.
void expectDecodings(std::initializer_list<Decoded> cases) {
  for (const Decoded& c : cases) {
    SCOPED_TRACE(c.rendering);
    Preserve v = decodePreserves(c.input);
    EXPECT_EQ(v.kind(), c.kind);
    EXPECT_EQ(toString(v), c.rendering);
  }
}

// Tags 0x90 to 0x9F carry a small integer in the low four bits, where 13 to 15 stand for -3 to -1:
// 0x9D gives 13 - 16 = -3. Tags 0xA0 to 0xAF are followed by low bits + 1 bytes of big-endian
// two's complement, so 0xA1 0xFF 0x7F is -129. Up to eight bytes give a signed integer; from 0xA8,
// nine bytes, the result is a big integer even if the number is 1. 0xB0 takes a varint length
// instead, and length 0 means zero.
TEST(Decoder, AtomsDecodeByTag) {
  expectDecodings({
      {hexBytes({0x80}), pkBoolean, "#f"},
      {hexBytes({0x81}), pkBoolean, "#t"},
      {hexBytes({0x90}), pkSignedInteger, "0"},
      {hexBytes({0x9C}), pkSignedInteger, "12"},
      {hexBytes({0x9D}), pkSignedInteger, "-3"},
      {hexBytes({0x9F}), pkSignedInteger, "-1"},
      {hexBytes({0xA0, 0x7F}), pkSignedInteger, "127"},
      {hexBytes({0xA0, 0x80}), pkSignedInteger, "-128"},
      {hexBytes({0xA0, 0xFF}), pkSignedInteger, "-1"},
      {hexBytes({0xA1, 0x00, 0x80}), pkSignedInteger, "128"},
      {hexBytes({0xA1, 0xFF, 0x7F}), pkSignedInteger, "-129"},
      {hexBytes({0xA7, 0x80, 0, 0, 0, 0, 0, 0, 0}), pkSignedInteger, "-9223372036854775808"},
      {hexBytes({0xA7, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), pkSignedInteger,
       "9223372036854775807"},
      {hexBytes({0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}), pkBigInteger, "1"},
      {hexBytes({0xA8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), pkBigInteger, "-1"},
      {hexBytes({0xAF, 0x80}) + std::string(15, '\0'), pkBigInteger,
       "-170141183460469231731687303715884105728"},
      {hexBytes({0xB0, 0x00}), pkBigInteger, "0"},
      {hexBytes({0xB0, 0x01, 0x05}), pkBigInteger, "5"},
      {hexBytes({0xB0, 0x01, 0x80}), pkBigInteger, "-128"},
      {hexBytes({0xB0, 0x02, 0xFF, 0xFE}), pkBigInteger, "-2"},
      {hexBytes({0xB0, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), pkBigInteger,
       "18446744073709551616"},
      {hexBytes({0x82, 0x3F, 0x80, 0x00, 0x00}), pkFloat, "1.0f"},
      {hexBytes({0x83, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), pkDouble, "1.0"},
      {hexBytes({0x83, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0}), pkDouble, "-1.5"},
      {hexBytes({0xB1, 0x02, 'h', 'i'}), pkString, "\"hi\""},
      {hexBytes({0xB1, 0x00}), pkString, "\"\""},
      {hexBytes({0xB2, 0x02, 'h', 'i'}), pkByteString, "#\"hi\""},
      {hexBytes({0xB3, 0x01, 'a'}), pkSymbol, "a"},
  });
}

// Both inputs carry the number five. The encoding picks the kind, and values of different kinds
// are not equal, so a big integer is not reduced to a signed one when it would fit.
TEST(Decoder, BigIntegerFormsAreNeverEqualToTheSameSignedInteger) {
  EXPECT_FALSE(decodePreserves(hexBytes({0xB0, 0x01, 0x05})) == i(5));
  EXPECT_TRUE(decodePreserves(hexBytes({0xA0, 0x05})) == i(5));
}

// Sets and dictionaries need not arrive sorted or free of repeats. The set 2, 1 comes out as #{1
// 2}, a repeated element is kept once, and for the key a given first 1 and then 2 the last value
// stays.
TEST(Decoder, CompoundsDecodeUntilTheEndMarker) {
  expectDecodings({
      {hexBytes({0xB4, 0xB3, 0x01, 'a', 0x91, 0x84}), pkRecord, "<a 1>"},
      {hexBytes({0xB4, 0xB3, 0x01, 'a', 0x84}), pkRecord, "<a>"},
      {hexBytes({0xB5, 0x84}), pkSequence, "[]"},
      {hexBytes({0xB5, 0x91, 0xB5, 0x92, 0x84, 0x84}), pkSequence, "[1 [2]]"},
      {hexBytes({0xB6, 0x91, 0x91, 0x84}), pkSet, "#{1}"},
      {hexBytes({0xB6, 0x92, 0x91, 0x84}), pkSet, "#{1 2}"},
      {hexBytes({0xB7, 0xB3, 0x01, 'a', 0x91, 0xB3, 0x01, 'a', 0x92, 0x84}), pkDictionary,
       "{a: 2}"},
      {hexBytes({0xB7, 0x92, 0x80, 0x91, 0x81, 0x84}), pkDictionary, "{1: #t 2: #f}"},
  });
}

// The prefix sets a flag on the value that follows and adds no level of its own, so two prefixes
// give a value equal to the one with a single prefix.
TEST(Decoder, EmbeddedPrefixSetsTheFlagOnce) {
  Preserve v = decodePreserves(hexBytes({0x86, 0x80}));
  EXPECT_TRUE(v.embedded);
  EXPECT_EQ(toString(v), "#!#f");
  EXPECT_TRUE(decodePreserves(hexBytes({0x86, 0x86, 0x80})) == v);
  EXPECT_EQ(toString(decodePreserves(hexBytes({0xB5, 0x86, 0xB3, 0x01, 'a', 0x84}))), "[#!a]");
}

// A decoder that called itself for each prefix would need a million nested calls here, so the run
// has to be consumed without using stack for each byte.
TEST(Decoder, LongRunOfEmbeddedPrefixesYieldsOneEmbeddedValue) {
  std::string input(1'000'000, static_cast<char>(0x86));
  input += static_cast<char>(0x81);
  Preserve v = decodePreserves(input);
  EXPECT_TRUE(v.embedded);
  EXPECT_EQ(toString(v), "#!#t");
}

// The string overload ignores what follows the first value. The stream overload stops right behind
// it, so a second call continues there: the sequence takes 3 bytes, the integer 1, and the last
// byte, 0x87, stays unread although it could not start a value.
TEST(Decoder, ReadsOneValueAndLeavesTheStreamAfterIt) {
  EXPECT_EQ(toString(decodePreserves(hexBytes({0x80, 0x81}))), "#f");
  const std::string input = hexBytes({0xB5, 0x91, 0x84, 0x92, 0x87});
  ByteStream stream(input);
  EXPECT_EQ(toString(decodePreserves(stream)), "[1]");
  EXPECT_EQ(stream.position(), 3u);
  EXPECT_EQ(toString(decodePreserves(stream)), "2");
  EXPECT_EQ(stream.remaining(), 1u);
}

// The low seven bits of each byte are data and the high bit says that another byte follows. 0xAC
// 0x02 gives 44 + 2 * 128 = 300, while 0x00 0x01 ends after its first byte, whose high bit is
// clear.
TEST(Decoder, VarintsHoldSevenBitGroupsLeastSignificantFirst) {
  struct Case {
    std::string input;
    int64_t value;
    size_t consumed;
  } cases[] = {
      {hexBytes({0x05}), 5, 1},
      {hexBytes({0x80, 0x01}), 128, 2},
      {hexBytes({0xAC, 0x02}), 300, 2},
      {hexBytes({0x00, 0x01}), 0, 1},
      // Eleven bytes at most, even when the last has its high bit set.
      {std::string(12, static_cast<char>(0x80)), 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ByteStream stream(c.input);
    EXPECT_EQ(readVarint(stream), c.value);
    EXPECT_EQ(stream.position(), c.consumed);
  }
}

// The length 0x80 0x01 is 128, the smallest that needs two varint bytes. The tail must not leak
// into the payload.
TEST(Decoder, LongPayloadTakesItsDeclaredLength) {
  std::string input = hexBytes({0xB2, 0x80, 0x01}) + std::string(128, 'x') + "tail";
  EXPECT_EQ(decodePreserves(input).asBytes(), std::string(128, 'x'));
}

struct Refusal {
  const char* name;
  std::string input;
  bool ioError;  // IOError "cannot read from stream", else ValueError
};

// ADD_FAILURE records a failure without throwing, so it catches the case where decoding succeeds.
// An exception of another type is not caught here and fails the calling test. The message is
// compared too, since it belongs to the expected behaviour.
void expectRefusals(std::initializer_list<Refusal> cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ioError) {
      try {
        decodePreserves(c.input);
        ADD_FAILURE() << "no IOError";
      } catch (const errors::IOError& e) {
        EXPECT_EQ(e.message(), "cannot read from stream");
      }
    } else {
      try {
        decodePreserves(c.input);
        ADD_FAILURE() << "no ValueError";
      } catch (const errors::ValueError& e) {
        EXPECT_EQ(e.message(), "invalid Preserves stream");
      }
    }
  }
}

// The end marker 0x84 counts only where a compound may end. Directly after a record tag the label
// is still due, and after a dictionary key its value is, so there it is as invalid as an unknown
// tag.
TEST(Decoder, TagsThatStartNoValueAreInvalid) {
  expectRefusals({
      {"annotation", hexBytes({0x85, 0x80, 0x80}), false},
      {"0x87", hexBytes({0x87}), false},
      {"end marker alone", hexBytes({0x84}), false},
      {"record without label", hexBytes({0xB4, 0x84}), false},
      {"dictionary key without value", hexBytes({0xB7, 0x91, 0x84}), false},
      {"0x00", hexBytes({0x00}), false},
      {"0x7F", hexBytes({0x7F}), false},
      {"0x8F", hexBytes({0x8F}), false},
      {"0xB8", hexBytes({0xB8}), false},
      {"0xFF", hexBytes({0xFF}), false},
      {"embedded end marker", hexBytes({0x86, 0x84}), false},
  });
}

// What is present in these inputs is well formed; they just stop early. That must be reported as a
// read error, not as an invalid stream, so that a caller can tell the two apart.
TEST(Decoder, EndOfInputWhereMoreIsNeededCannotBeRead) {
  expectRefusals({
      {"empty input", "", true},
      {"short float", hexBytes({0x82, 0x3F, 0x80}), true},
      {"short double", hexBytes({0x83, 0x3F}), true},
      {"short integer", hexBytes({0xA1, 0x01}), true},
      {"short big integer", hexBytes({0xA8, 0x01}), true},
      {"unterminated sequence", hexBytes({0xB5, 0x91}), true},
      {"unterminated set", hexBytes({0xB6}), true},
      {"record label missing", hexBytes({0xB4}), true},
      {"dictionary value missing", hexBytes({0xB7, 0x91}), true},
      {"prefix alone", hexBytes({0x86}), true},
  });
}

// In the huge length, eight 0xFF bytes and a 0x7F give 9 * 7 = 63 one bits, which is 2^63 - 1. The
// decoder has to notice that the payload is not there before it reserves memory for it.
TEST(Decoder, TruncatedPayloadsAndVarintsCannotBeRead) {
  expectRefusals({
      {"short string", hexBytes({0xB1, 0x05, 'h', 'i'}), true},
      {"short byte string", hexBytes({0xB2, 0x03, 'h'}), true},
      {"short symbol", hexBytes({0xB3, 0x01}), true},
      {"short big integer payload", hexBytes({0xB0, 0x02, 0x01}), true},
      {"lone string tag", hexBytes({0xB1}), true},
      {"varint cut off", hexBytes({0xB2, 0x80}), true},
      {"varint cut off after groups", hexBytes({0xB3, 0xFF, 0xFF}), true},
      // A length near 2^63 and one beyond it: nothing is set aside for them.
      {"huge length", hexBytes({0xB2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}),
       true},
      {"length past 2^64", hexBytes({0xB1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0x7F}),
       true},
  });
}

}  // namespace
}  // namespace preserves
