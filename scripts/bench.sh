#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Usage: scripts/bench.sh [NAME...]
# (NAME is a benchmark program of bench/, without the bench_ prefix; default: all of them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build="$here/build-release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPAGIMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
# The trailing colon keeps the machine's own SANE configuration after ours.
export SANE_CONFIG_DIR="${SANE_CONFIG_DIR:-$here/config/sane:}"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/bench/bench_*; do names+=("$(basename "$f" | sed 's/^bench_//')"); done
fi
for n in "${names[@]}"; do
  echo "== $n"
  "$build/bench/bench_$n"
done
