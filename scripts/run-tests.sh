#!/usr/bin/env bash
# Builds and runs the whole test suite: the fuzzers side by side for a while,
# the tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# tests in an optimised build, all with -Werror. Any failure fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/install-deps.sh"

fuzz_seconds=${TARNWICK_FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-ci-fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_WERROR=ON >/dev/null
  targets=()
  for src in "$root"/fuzz/fuzz_*.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
  ((${#targets[@]})) && cmake --build "$root/build-ci-fuzz" --target "${targets[@]}"
  # The fuzzers run side by side, each in a work folder of its own, and
  # each one's outcome is checked.
  declare -A works pids
  for target in "${targets[@]}"; do
    bin="$root/build-ci-fuzz/fuzz/$target"
    work=$(mktemp -d)
    mkdir "$work/corpus"
    cp -r "$root/fuzz/corpus/$target/." "$work/corpus/" 2>/dev/null || true
    echo "== fuzzing $target for ${fuzz_seconds}s"
    (cd "$work" && exec "$bin" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      "$work/corpus" >"$work/fuzz.log" 2>&1) &
    works[$target]=$work
    pids[$target]=$!
  done
  failed=0
  for target in "${targets[@]}"; do
    work=${works[$target]}
    if wait "${pids[$target]}"; then
      echo "== $target: $(tail -n 1 "$work/fuzz.log")"
      rm -rf "$work"
    else
      tail -n 80 "$work/fuzz.log"
      echo "fuzzer $target failed; its work folder is $work"
      failed=1
    fi
  done
  ((failed == 0)) || exit 1
fi

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite "$root/build-ci-asan" -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_WERROR=ON -DTARNWICK_SANITIZE=ON
echo "== tests"
run_suite "$root/build-ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON
