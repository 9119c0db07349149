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
#include "mixed_schemas.h"

namespace {

using preserves::schemas::parsePreservesSchema;
using Clock = std::chrono::steady_clock;
// The whole-run benchmark's mixed schema, so that the figures of the two
// can be set side by side.
using mixed::mixedDefinitions;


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
