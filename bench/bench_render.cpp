// Rendering alone: the module tree of a large mixed schema, built afresh
// (untimed) in every iteration and rendered once, as the run does. Two
// yardsticks are timed in the same iteration, since these machines are
// shared and their speed drifts: reading the schema text (the yardstick of
// the whole run's `whole/read`, so `render/read` is rendering's share of
// that figure) and a plain copy of as many bytes as the module holds
// (`render/copy`).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "preserves/schemas/schemas.h"
#include "tarnwick/tarnwick.h"

namespace {

using preserves::schemas::parsePreservesSchema;
using Clock = std::chrono::steady_clock;

// The same definitions as the whole-run benchmark's mixed schema (see
// bench_generate.cpp), so that the figures of the two can be set side by
// side: every form the generator turns into Nim, cycling, each name unique.
std::string mixedDefinitions(int64_t n) {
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
    for (size_t p; (p = form.find("IDX")) != std::string::npos;) form.replace(p, 3, std::to_string(i));
    if (i == 0) form = "any";
    text += 'D';
    text += std::to_string(i);
    text += " = ";
    text += form;
    text += " .\n";
  }
  return text;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_RenderMixed(benchmark::State& state) {
  const std::string text = mixedDefinitions(state.range(0));
  double read = 0;
  double copy = 0;
  double render = 0;
  double renderBesideCopy = 0;
  size_t outBytes = 0;
  std::string source;
  for (auto _ : state) {
    // A tree of its own for every rendering, built untimed: the run renders
    // a tree once, right after building it, and a second rendering of the
    // same tree finds more of it in the caches.
    tarnwick::NodeArena arena;
    const tarnwick::PNode module =
        tarnwick::buildModule(parsePreservesSchema(text, "/bench/mixed.prs"));
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(parsePreservesSchema(text, "/bench/mixed.prs"));
    Clock::time_point t1 = Clock::now();
    {
      std::string copied(source.size(), '\0');
      std::memcpy(copied.data(), source.data(), source.size());
      benchmark::DoNotOptimize(copied.data());
      benchmark::ClobberMemory();
    }
    Clock::time_point t2 = Clock::now();
    const std::string out = tarnwick::renderTree(module);
    Clock::time_point t3 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    // The copy's yardstick is the module's size, known after the first
    // rendering; that one copies nothing and is left out of the ratio.
    if (source.empty()) {
      outBytes = out.size();
      source.assign(outBytes, 'x');
    } else {
      copy += seconds(t1, t2);
      renderBesideCopy += seconds(t2, t3);
    }
    read += seconds(t0, t1);
    render += seconds(t2, t3);
    state.SetIterationTime(seconds(t2, t3));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["render/read"] = render / read;
  if (copy > 0) state.counters["render/copy"] = renderBesideCopy / copy;
  state.counters["render_ns/byte"] = render / iterations / double(outBytes) * 1e9;
  state.counters["out_MB"] = double(outBytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outBytes));
}
BENCHMARK(BM_RenderMixed)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace
