// The whole run on one schema: read the file, parse it, build the module,
// render it and write it. These machines are shared and their speed drifts,
// so no figure stands alone: every iteration times the schema reading by
// itself on the same text right before the whole run, on one thread and as
// the run reads it (on threads, for a long text), and the counters give the
// whole run as a ratio to each (`whole/read`, the goal being at most 3 on
// the large mixed schema, and `whole/read_as_run`) and per definition, in
// nanoseconds of the whole run and in yardstick units (`read_ns/def`,
// `whole_ns/def`). Time per definition that stays flat from the small size
// to the large one is linear time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "preserves/schemas/fast.h"
#include "preserves/schemas/paths.h"
#include "preserves/schemas/schemas.h"
#include "tarnwick/tarnwick.h"
#include "mixed_schemas.h"

namespace {

using preserves::schemas::parsePreservesSchema;
using Clock = std::chrono::steady_clock;
using mixed::mixedDefinitions;


// a0 = 1 . a1 = a0 . ... : every definition a constant, each only through
// the one before; `reversed` lists them from the last to the first.
std::string aliasChain(int64_t n, bool reversed) {
  std::string text = "version 1 .\n";
  for (int64_t k = 0; k < n; ++k) {
    int64_t i = reversed ? n - 1 - k : k;
    text += 'a';
    text += std::to_string(i);
    if (i == 0) {
      text += " = 1 .\n";
    } else {
      text += " = a";
      text += std::to_string(i - 1);
      text += " .\n";
    }
  }
  return text;
}

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    char tmpl[] = "/tmp/bench_generate_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void runWhole(benchmark::State& state, const std::string& text) {
  Scratch scratch;
  const std::string in = (scratch.dir / "schema.prs").string();
  const std::string out = (scratch.dir / "schema.nim").string();
  std::ofstream(in, std::ios::binary) << text;
  double read = 0;
  double readAsRun = 0;
  double whole = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    {
      preserves::schemas::SchemaObj one;
      if (!preserves::schemas::readSchemaFast(text, one, in)) state.SkipWithError("not read by one thread");
    }
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(parsePreservesSchema(text, in));
    Clock::time_point t2 = Clock::now();
    auto scm = parsePreservesSchema(preserves::schemas::readWholeFile(in), in);
    tarnwick::generateNimFile(scm, out);
    Clock::time_point t3 = Clock::now();
    read += seconds(t0, t1);
    readAsRun += seconds(t1, t2);
    whole += seconds(t2, t3);
    state.SetIterationTime(seconds(t2, t3));
  }
  const double defs = static_cast<double>(state.range(0));
  const double iterations = static_cast<double>(state.iterations());
  state.counters["whole/read"] = whole / read;
  state.counters["whole/read_as_run"] = whole / readAsRun;
  state.counters["read_ns/def"] = read / iterations / defs * 1e9;
  state.counters["whole_ns/def"] = whole / iterations / defs * 1e9;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}

void BM_WholeRunMixed(benchmark::State& state) { runWhole(state, mixedDefinitions(state.range(0))); }
BENCHMARK(BM_WholeRunMixed)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WholeRunAliasChain(benchmark::State& state) {
  runWhole(state, aliasChain(state.range(0), false));
}
BENCHMARK(BM_WholeRunAliasChain)->Arg(5000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WholeRunAliasChainReversed(benchmark::State& state) {
  runWhole(state, aliasChain(state.range(0), true));
}
BENCHMARK(BM_WholeRunAliasChainReversed)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The module-building half alone, against the same yardstick: `build/read`
// is buildModule's time on the mixed schema over reading its text. The tree
// is released outside the timed part.
void BM_BuildModuleMixed(benchmark::State& state) {
  const std::string text = mixedDefinitions(state.range(0));
  double read = 0;
  double build = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    auto scm = parsePreservesSchema(text, "/b/mixed.prs");
    Clock::time_point t1 = Clock::now();
    {
      tarnwick::NodeArena arena;
      Clock::time_point t2 = Clock::now();
      benchmark::DoNotOptimize(tarnwick::buildModule(scm));
      Clock::time_point t3 = Clock::now();
      build += seconds(t2, t3);
      state.SetIterationTime(seconds(t2, t3));
    }
    read += seconds(t0, t1);
  }
  const double defs = static_cast<double>(state.range(0));
  const double iterations = static_cast<double>(state.iterations());
  state.counters["build/read"] = build / read;
  state.counters["read_ns/def"] = read / iterations / defs * 1e9;
  state.counters["build_ns/def"] = build / iterations / defs * 1e9;
}
BENCHMARK(BM_BuildModuleMixed)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
