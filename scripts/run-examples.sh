#!/usr/bin/env bash
# Builds tarnwick and runs it on the example schemas; the modules go to out/examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$root/build" --target tarnwick
mkdir -p "$root/out/examples"
cd "$root/out/examples"
"$root/build/src/tarnwick/tarnwick" "$root"/examples/*.prs
