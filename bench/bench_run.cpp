// The whole run against yardsticks outside the program: reading, generating,
// rendering and writing a large schema against gzip -6 (zlib's compress2 at
// level 6, in-process) of the same bytes; the real binary's start-up on a
// small schema against a C++ program that does nothing; and the peak memory
// of a child process per input byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "preserves/schemas/paths.h"
#include "preserves/schemas/schemas.h"
#include "tarnwick/heap_ahead.h"
#include "tarnwick/tarnwick.h"
#include "mixed_schemas.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mixed::mixedSchema;


// A directory of its own for the files a benchmark writes.
fs::path scratchDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(dir);
  return dir;
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

size_t gzip6(const std::string& text, std::vector<Bytef>& out) {
  uLongf len = compressBound(text.size());
  out.resize(len);
  if (compress2(out.data(), &len, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  return len;
}

// Runs PROGRAM with ARGS in DIR, standard output and error going to the
// files OUT and ERR, and waits for it; throws when it does not exit with
// status 0. posix_spawn shares this process's memory until the exec, so a
// large benchmark process costs the child nothing to start.
void runChild(const std::string& program, const std::vector<std::string>& args,
              const fs::path& dir, const fs::path& out = "/dev/null",
              const fs::path& err = "/dev/null") {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(program + " failed");
  }
}

// The peak resident set in bytes of tarnwick on SCHEMA, taken by the small
// helper that starts it (a child started from here would inherit this
// process's high-water mark through the exec).
int64_t peakOf(const fs::path& schema, const fs::path& dir) {
  const fs::path report = dir / "peak.txt";
  runChild(TARNWICK_PEAK_BIN, {TARNWICK_BIN, schema.string()}, dir, "/dev/null", report);
  std::ifstream in(report);
  int64_t bytes = 0;
  if (!(in >> bytes)) throw std::runtime_error("no peak reported");
  return bytes;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times RUN and GZIP one after the other in each iteration, on TEXT, and
// gives the one's time over the other's as the counter RATIO, with both
// speeds.
template <typename Run, typename Gzip>
void timeAgainstGzip(benchmark::State& state, const std::string& text, const char* ratio, Run run, Gzip gzip) {
  double runSeconds = 0;
  double gzipSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    run();
    auto t1 = Clock::now();
    gzip();
    auto t2 = Clock::now();
    runSeconds += seconds(t1 - t0);
    gzipSeconds += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters[ratio] = runSeconds / gzipSeconds;
  state.counters["MB/s"] = double(text.size()) * double(state.iterations()) / runSeconds / 1e6;
  state.counters["gzip_MB/s"] = double(text.size()) * double(state.iterations()) / gzipSeconds / 1e6;
  state.counters["input_bytes"] = double(text.size());
}

// Read, generate, render and write, in this process, timed together with
// gzip -6 of the same bytes; the counter gzip_ratio is the run's time over
// gzip's.
void BM_WholeRunVsGzip(benchmark::State& state) {
  fs::path dir = scratchDir("whole");
  const std::string path = (dir / "mixed.prs").string();
  const std::string text = mixedSchema(state.range(0));
  spit(path, text);
  const std::string outPath = (dir / "mixed.nim").string();
  std::vector<Bytef> packed;
  timeAgainstGzip(
      state, text, "gzip_ratio",
      [&] {
        std::string input = preserves::schemas::readWholeFile(path);
        // As the command does; from then on for the whole process.
        if (input.size() >= tarnwick::kMapHeapAheadFrom) tarnwick::mapHeapAhead();
        preserves::schemas::Schema scm = preserves::schemas::parsePreservesSchema(input, path);
        tarnwick::generateNimFile(scm, outPath);
      },
      [&] { benchmark::DoNotOptimize(gzip6(text, packed)); });
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeRunVsGzip)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The same as commands: the tarnwick binary on the file against `gzip -6`
// on it, both started as children, each writing its output over the one its
// run before wrote (gzip's through a truncating open of its standard
// output); gzip_command_ratio is the one's time over the other's.
void BM_WholeRunVsGzipCommand(benchmark::State& state) {
  const fs::path gzip = "/usr/bin/gzip";
  if (!fs::exists(gzip)) {
    state.SkipWithError("no /usr/bin/gzip");
    return;
  }
  fs::path dir = scratchDir("command");
  const fs::path path = dir / "mixed.prs";
  const std::string text = mixedSchema(state.range(0));
  spit(path, text);
  timeAgainstGzip(
      state, text, "gzip_command_ratio", [&] { runChild(TARNWICK_BIN, {path.string()}, dir); },
      [&] { runChild(gzip.string(), {"-6", "-c", path.string()}, dir, dir / "mixed.prs.gz"); });
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeRunVsGzipCommand)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The real binary on examples/basics.prs against a program that does nothing,
// both started as children; startup_ratio is the one's time over the other's.
// Each run replaces the module the run before wrote, which on a file system
// that discards freed blocks at once waits for the device to discard the old
// file's: startup_ratio_new_file times a run that writes a new module
// instead, the old one removed beforehand outside the timing.
void BM_StartupVsTrivial(benchmark::State& state) {
  fs::path dir = scratchDir("startup");
  const std::string schema = (fs::path(TARNWICK_EXAMPLES) / "basics.prs").string();
  double toolSeconds = 0;
  double newFileSeconds = 0;
  double trivialSeconds = 0;
  for (auto _ : state) {
    fs::remove(dir / "basics.nim");
    auto t0 = Clock::now();
    runChild(TARNWICK_BIN, {schema}, dir);
    auto t1 = Clock::now();
    runChild(TARNWICK_BIN, {schema}, dir);
    auto t2 = Clock::now();
    runChild(TARNWICK_TRIVIAL_BIN, {}, dir);
    auto t3 = Clock::now();
    newFileSeconds += seconds(t1 - t0);
    toolSeconds += seconds(t2 - t1);
    trivialSeconds += seconds(t3 - t2);
    state.SetIterationTime(seconds(t2 - t1));
  }
  state.counters["startup_ratio"] = toolSeconds / trivialSeconds;
  state.counters["startup_ratio_new_file"] = newFileSeconds / trivialSeconds;
  fs::remove_all(dir);
}
BENCHMARK(BM_StartupVsTrivial)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// The binary's peak resident set on a mixed schema of N definitions:
// bytes_per_input_byte is the whole peak over the input's size, fixed_MB
// the peak on a schema of one definition, and goal_ratio the peak over what
// the goal allows (10 bytes per input byte and 8 MB), at most 1 when met.
void BM_PeakMemory(benchmark::State& state) {
  fs::path dir = scratchDir("memory");
  const std::string text = mixedSchema(state.range(0));
  spit(dir / "mixed.prs", text);
  spit(dir / "one.prs", mixedSchema(1));
  int64_t peak = 0;
  int64_t fixed = 0;
  for (auto _ : state) {
    peak = peakOf(dir / "mixed.prs", dir);
    fixed = peakOf(dir / "one.prs", dir);
  }
  state.counters["peak_MB"] = double(peak) / 1e6;
  state.counters["fixed_MB"] = double(fixed) / 1e6;
  state.counters["bytes_per_input_byte"] = double(peak) / double(text.size());
  state.counters["above_fixed_per_input_byte"] = double(peak - fixed) / double(text.size());
  state.counters["goal_ratio"] = double(peak) / (10.0 * double(text.size()) + 8e6);
  fs::remove_all(dir);
}
BENCHMARK(BM_PeakMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
