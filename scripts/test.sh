#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UBSan, and runs every
# test. Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

build="${PAGIMO_TEST_BUILD_DIR:-$here/build-asan}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGIMO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# Tests use the project's SANE configuration (the test device) and, for Qt, the offscreen
# platform, so no display is needed.
# The trailing colon keeps the machine's own SANE configuration after ours.
export SANE_CONFIG_DIR="${SANE_CONFIG_DIR:-$here/config/sane:}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
