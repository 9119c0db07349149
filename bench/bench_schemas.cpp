// Reading schemas: time should grow linearly with the text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "peg/peg.h"
#include "mixed_schemas.h"
#include "preserves/schemas/actions.h"
#include "preserves/schemas/fast.h"
#include "preserves/schemas/schemas.h"

namespace {

using preserves::schemas::parsePreservesSchema;

// Definitions of mixed pattern forms, cycling through them.
std::string manyDefinitions(int64_t n) {
  static const char* forms[] = {
      "<point @x int @y int>",
      "@a int / @b string / <c @d [bool ...]>",
      "=foo / =bar / 12 / \"s\"",
      "{a: int b: #{string}}",
      "[int string @rest double ...]",
      "[symbol @p Other.Mod]",
      "#!Cap",
      "{symbol: any ...:...}",
      "@l int & <r @v float> & Other",
      "<<lit> [1 2.5f #\"ab\"]>",
  };
  std::string text = "version 1 .\nembeddedType Cap .\n";
  for (int64_t i = 0; i < n; ++i) {
    text += 'D';
    text += std::to_string(i);
    text += " = ";
    text += forms[i % 10];
    text += " .\n";
  }
  return text;
}

void BM_ManyDefinitions(benchmark::State& state) {
  std::string text = manyDefinitions(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(parsePreservesSchema(text, "/b/many.prs"));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManyDefinitions)->RangeMultiplier(4)->Range(625, 10000)->Complexity();

// The same with the engine's plain loop and no fast paths, as a yardstick.
void BM_ManyDefinitionsPlain(benchmark::State& state) {
  std::string text = manyDefinitions(state.range(0));
  peg::EngineModeScope plain(peg::EngineMode::plain);
  for (auto _ : state) benchmark::DoNotOptimize(parsePreservesSchema(text, "/b/many.prs"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ManyDefinitionsPlain)->Arg(10000);

void BM_WideRecord(benchmark::State& state) {
  std::string text = "version 1 . R = <r";
  for (int64_t i = 0; i < state.range(0); ++i) text += " @f int";
  text += "> .";
  for (auto _ : state) benchmark::DoNotOptimize(parsePreservesSchema(text, "/b/wide.prs"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WideRecord)->RangeMultiplier(4)->Range(6250, 100000)->Complexity();

void BM_NestedVariableTuples(benchmark::State& state) {
  std::string text = "version 1 . T = ";
  for (int64_t i = 0; i < state.range(0); ++i) text += "[";
  text += "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += " b ...]";
  text += " .";
  for (auto _ : state) benchmark::DoNotOptimize(parsePreservesSchema(text, "/b/nest.prs"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedVariableTuples)->RangeMultiplier(2)->Range(8, 64)->Complexity();

// The same nesting on the grammar engine alone, as deep as its stacks let
// it: the fast way keeps the simple patterns' failures.
void BM_NestedVariableTuplesEngine(benchmark::State& state) {
  std::string text = "version 1 . T = ";
  for (int64_t i = 0; i < state.range(0); ++i) text += "[";
  text += "a";
  for (int64_t i = 0; i < state.range(0); ++i) text += " b ...]";
  text += " .";
  for (auto _ : state) {
    preserves::schemas::ParseState p;
    p.filepath = "/b/nest.prs";
    p.schema = std::make_shared<preserves::schemas::SchemaObj>();
    preserves::schemas::match(text, p);
    benchmark::DoNotOptimize(p.schema);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedVariableTuplesEngine)->RangeMultiplier(2)->Range(8, 256)->Complexity();

// The mixed schema of 100,000 definitions read on N threads side by side,
// in M shares a thread, against one thread reading it all in the same run:
// in_shares/one is the one time over the other.
void BM_ReadInShares(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string text = mixed::mixedSchema(100000);
  const size_t threads = size_t(state.range(0));
  const size_t shares = size_t(state.range(1));
  double oneSeconds = 0;
  double sharedSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      preserves::schemas::SchemaObj one;
      if (!preserves::schemas::readSchemaFast(text, one)) state.SkipWithError("not read");
    }
    auto t1 = Clock::now();
    {
      preserves::schemas::SchemaObj shared;
      if (!preserves::schemas::readSchemaFastInShares(text, shared, threads * shares, threads)) {
        state.SkipWithError("not read in shares");
      }
    }
    auto t2 = Clock::now();
    oneSeconds += std::chrono::duration<double>(t1 - t0).count();
    sharedSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["in_shares/one"] = sharedSeconds / oneSeconds;
}
BENCHMARK(BM_ReadInShares)->ArgsProduct({{4, 8, 12}, {2, 3, 4}})->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
