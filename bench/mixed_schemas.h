// The generated schemas that the benchmarks and the streaming tests share:
// large texts of every form the generator turns into Nim, of any size.
#pragma once

#include <cstdint>
#include <string>

namespace mixed {

// Definitions of every form the generator turns into Nim, cycling; each
// name unique, references pointing back to earlier definitions. Left out
// are the forms the generator refuses, since one refusal ends the whole
// schema: an intersection, and constants other than integers and symbols.
inline std::string mixedDefinitions(int64_t n) {
  static const char* const forms[] = {
      "any",
      "int",
      "#!any",
      "12",
      "=sym",
      "<tagged =tag @v int \"s\" 1.5f>",
      "[@aIDX int =x 2.5]",
      "[string ...]",
      "#{symbol}",
      "{symbol: any ...:...}",
      "<point @x int @y int>",
      "<empty>",
      "[@aIDX int @b string]",
      "[@aIDX int @rest double ...]",
      "{name: @n string age: @a int}",
      "=red / =green / =blue",
      "<circle @r double> / <rect @w double @h double> / @label string / =none",
      "@a int / @b [bool ...] / @p PREV",
      "[@p PREV @q other.Thing]",
      "PREV",
      "<wrap @all [PREV ...] @m {string: PREV ...:...}>",
  };
  constexpr int64_t kForms = sizeof(forms) / sizeof(forms[0]);
  std::string text = "version 1 .\nembeddedType Cap .\n";
  for (int64_t i = 0; i < n; ++i) {
    std::string form = forms[i % kForms];
    std::string prev = "D";
    prev += std::to_string(i == 0 ? 0 : i - 1);
    for (size_t p; (p = form.find("PREV")) != std::string::npos;) form.replace(p, 4, prev);
    // Tuples with equal fields would be one Nim type: each gets a field
    // named after its definition.
    for (size_t p; (p = form.find("IDX")) != std::string::npos;) form.replace(p, 3, std::to_string(i));
    // The first definition has nothing before it to name.
    if (i == 0) form = "any";
    text += 'D';
    text += std::to_string(i);
    text += " = ";
    text += form;
    text += " .\n";
  }
  return text;
}

// Definitions of every form the generator treats differently, cycling:
// constants of both literal kinds a constant may be (integers of either
// sign, symbols), `any`, records, variants, tuples, variable tuples,
// enumerations and dictionaries.
inline std::string mixedSchema(int64_t n) {
  std::string text = "version 1 .\n";
  for (int64_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    text += "D" + k + " = ";
    switch (i % 12) {
      case 0: text += k; break;
      case 1: text += "=sym" + k; break;
      case 2: case 9: text += "any"; break;
      case 3: text += "<point" + k + " @x int @y string>"; break;
      case 4: text += "@a int / @b string / @c <c @d bool>"; break;
      // Tuples with equal fields would be one Nim type.
      case 5: text += "[@k" + k + " int @s string]"; break;
      case 6: text += "[@i" + k + " int @rest double ...]"; break;
      case 7: text += "=foo / =bar" + k; break;
      case 8: text += "-" + k; break;
      case 10: text += "<r =ping @seq any>"; break;
      case 11: text += "{symbol: any ...:...}"; break;
    }
    text += " .\n";
  }
  return text;
}

}  // namespace mixed
