// Reading Preserves text: throughput in MB/s over generated mixed texts of
// about 1 MB and 10 MB, which should grow linearly with the text, and the
// same body read at the bottom of deep nesting, which should cost no more
// than read flat (captures are views, so no level copies the text below it).
#include <benchmark/benchmark.h>

#include <string>

#include "preserves/parse/parse.h"

namespace {

using preserves::parsePreserves;

// One element of the mixed text; every construct of the syntax appears,
// varied by `i` so that sets and dictionaries hold distinct keys.
void appendItem(std::string& out, int64_t i) {
  std::string n = std::to_string(i);
  out += "<entry ";
  out += n;
  out += " -";
  out += n;
  out += ".25e-3 1.5f \"line ";
  out += n;
  out += "\\n\\t\\u00e9\\x41 \\\"q\\\"\" #\"b\\x41";
  out += n;
  out += "\" #x\"0a ff 10\" #[AAEC+/-_] |quoted ";
  out += n;
  out += "| sym-";
  out += n;
  out += " #t {key";
  out += n;
  out += ": [1 2 3] \"k";
  out += n;
  out += "\": #{a b c}} @note ";
  out += n;
  out += " #!cap ;comment\n #=#x\"81\">\n";
}

// A sequence of items of about `bytes` bytes in all.
std::string mixedText(int64_t bytes) {
  std::string text = "[\n";
  for (int64_t i = 0; text.size() < static_cast<size_t>(bytes); ++i) appendItem(text, i);
  text += "]";
  return text;
}

void BM_MixedText(benchmark::State& state) {
  std::string text = mixedText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(parsePreserves(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MixedText)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The 1 MB body inside `depth` nested sequences.
void BM_DeepNesting(benchmark::State& state) {
  int64_t depth = state.range(0);
  std::string body = mixedText(1 << 20);
  std::string text(static_cast<size_t>(depth), '[');
  text += body;
  text.append(static_cast<size_t>(depth), ']');
  for (auto _ : state) benchmark::DoNotOptimize(parsePreserves(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DeepNesting)->Arg(0)->Arg(16)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
