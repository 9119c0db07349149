// The text reader beside nlohmann-json on the same bytes: a generated JSON
// document of about 10 MB that is also Preserves text (true, false and null
// read as symbols). Compare the two rates of one run: machines are shared.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "peg/peg.h"
#include "preserves/parse/parse.h"

namespace {

std::string jsonText(int64_t bytes) {
  std::string text = "[";
  for (int64_t i = 0; text.size() < static_cast<size_t>(bytes); ++i) {
    std::string n = std::to_string(i);
    if (i > 0) text += ",\n";
    text += "{\"id\": " + n + ", \"name\": \"item " + n + " \\\"q\\\" \\u00e9\\n\", \"price\": " + n +
            ".25, \"ratio\": -" + n + ".5e-3, \"ok\": " + (i % 2 ? "true" : "false") +
            ", \"none\": null, \"tags\": [\"a\", \"b\", \"c" + n + "\"], \"dims\": {\"w\": " + n +
            ", \"h\": [1, 2, 3, 4.5], \"deep\": {\"x\": [[" + n + "], []]}}}";
  }
  text += "]";
  return text;
}

const std::string& document() {
  static const std::string text = jsonText(10 << 20);
  return text;
}

void BM_JsonTextReader(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) benchmark::DoNotOptimize(preserves::parsePreserves(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonTextReader)->Unit(benchmark::kMillisecond);

// The same reading with the fast paths off: the engine's plain loop alone.
void BM_JsonTextReaderPlain(benchmark::State& state) {
  const std::string& text = document();
  peg::EngineModeScope plain(peg::EngineMode::plain);
  for (auto _ : state) benchmark::DoNotOptimize(preserves::parsePreserves(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonTextReaderPlain)->Unit(benchmark::kMillisecond);

void BM_JsonNlohmann(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
