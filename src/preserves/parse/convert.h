// Conversions of atom text into payloads, for the value actions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace preserves {

// Which backslash pairs besides \" \' \\ and \x an unescaping decodes.
enum class Escapes {
  string,      // \b \f \n \r \t \/ \uXXXX
  symbol,      // the same and \|
  byteString,  // \b \f \n \r \t
};

// `text` begins and ends with its delimiter; the result holds what lies
// between, unescaped. Pairs not decoded stay as written.
std::string unescape(std::string_view text, Escapes escapes);

// Pairs of hex digits with Whitespace bytes anywhere between the pairs.
std::string hexDecode(std::string_view text);

// Both base64 alphabets, Whitespace skipped, trailing "=" ignored; another
// "=" raises ValueError naming its offset in `text`.
std::string base64Decode(std::string_view text);

// Correctly rounded; out of range gives infinity or zero.
double parseDouble(std::string_view text);
// Rounded to 64 bits first, then to 32.
float parseFloat(std::string_view text);
// ValueError "Parsed integer outside of valid range" beyond 64 bits.
int64_t parseInteger(std::string_view text);

}  // namespace preserves
