#!/usr/bin/env bash
# Fuzzes every target in fuzz/ with libFuzzer, the image libraries and Pagimo's own code
# instrumented, for PAGIMO_FUZZ_SECONDS (default 60) each, and prints per target the inputs run,
# the coverage reached and the findings. Crashes, timeouts and out-of-memory inputs are copied
# into fuzz/corpus/NAME/, where ctest replays them through the standalone runners.
# Usage: scripts/fuzz.sh [target...]   (default: every target)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds="${PAGIMO_FUZZ_SECONDS:-60}"
build="${PAGIMO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
# Memory an input may take; the readers' own budget is far below it, so an input above it is a
# finding, and the run goes on past it.
rss_limit_mb="${PAGIMO_FUZZ_RSS_MB:-2048}"

"$here/scripts/setup.sh"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in clang llvm dpkg-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y --no-install-recommends "${missing[@]}" || {
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  }
fi

"$here/scripts/fuzz_libraries.sh" "$build/third_party"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DPAGIMO_SANITIZE=ON -DPAGIMO_FUZZ=ON \
  -DPAGIMO_DEPENDENCY_PREFIX="$build/third_party/prefix" -DPAGIMO_BUILD_UI=OFF -DPAGIMO_BUILD_BENCH=OFF >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$here"/fuzz/*_fuzz.cc; do
    name=$(basename "$source" _fuzz.cc)
    targets+=("$name")
  done
fi
cmake --build "$build" -j "$(nproc)" --target $(printf '%s_fuzzer ' "${targets[@]}")

# The longest input worth trying: a few pages' worth of a small image, a long settings file.
max_len() {
  case "$1" in
    image_reader|page_file|sane_device) echo 65536 ;;
    session_manifest|settings_text|twain_answers) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
symbolizer=$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | head -n1 || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

results=()
for name in "${targets[@]}"; do
  work="$build/fuzz-runs/$name"
  # Findings of earlier runs are in the corpus already; only this run's count.
  rm -rf "$work/artifacts" "$work"/run-*.log
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds="$here/fuzz/corpus/$name"
  echo "== $name: ${seconds}s"
  # libFuzzer stops at its first finding: start it again for the time that is left, so one
  # finding does not hide the others.
  deadline=$((SECONDS + seconds))
  found_before=0
  executions=0
  coverage="cov: 0 ft: 0"
  while [ $SECONDS -lt "$deadline" ]; do
    left=$((deadline - SECONDS))
    log="$work/run-$SECONDS.log"
    "$build/fuzz/${name}_fuzzer" -max_total_time="$left" -rss_limit_mb="$rss_limit_mb" -max_len="$(max_len "$name")" \
      -timeout=20 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$log" 2>&1 || true
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    executions=$((executions + ${runs:-0}))
    last=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n1 || true)
    [ -n "$last" ] && coverage=$last
    grep -q -E '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error)' "$log" && grep -E 'SUMMARY: |runtime error' "$log" | head -n 3 | sed 's/^/   /'
    # A clean run ends only when its time is up; a run that found nothing new (a seed that
    # fails at once) would only fail again.
    grep -q 'Done [0-9]* runs' "$log" && break
    found=$(find "$work/artifacts" -type f | wc -l)
    [ "$found" -gt "${found_before:-0}" ] || break
    found_before=$found
  done
  findings=0
  for artifact in "$work"/artifacts/*; do
    [ -f "$artifact" ] || continue
    findings=$((findings + 1))
    kept="$seeds/$(basename "$artifact")"
    [ -f "$kept" ] || cp "$artifact" "$kept"
    echo "   finding: $kept"
  done
  results+=("$(printf '%-20s %12s  %-24s %s' "$name" "$executions" "$coverage" "$findings")")
done

echo
printf '%-20s %12s  %-24s %s\n' target executions coverage findings
printf '%s\n' "${results[@]}"
