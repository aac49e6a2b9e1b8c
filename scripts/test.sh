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
# The tests of the page pipeline (scans on a thread of their own, pages posted to the window's
# thread, pages written by the store's own thread, TIFF and PDF pages coded on threads of their
# own, pages coded and read in the background, engines reading pages side by side) once more
# under ThreadSanitizer. SANE is not instrumented, so the runs that go through the SANE driver
# host stay with the sanitizers above.
# PAGIMO_SKIP_TSAN=1 leaves this out.
if [ "${PAGIMO_SKIP_TSAN:-0}" != 1 ]; then
  tsan="${PAGIMO_TSAN_BUILD_DIR:-$here/build-tsan}"
  cmake -S "$here" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGIMO_SANITIZE_THREAD=ON \
    -DPAGIMO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$tsan" -j "$(nproc)" --target platform_tests imaging_tests tiff_tests pdf_tests twain_tests sanehost_tests app_tests ocr_tests
  for suite in platform imaging tiff pdf twain sanehost app ocr; do
    echo "== ThreadSanitizer: ${suite}_tests"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp" timeout 900 \
      "$tsan/tests/$suite/${suite}_tests" --gtest_brief=1 \
      --gtest_filter='-PagimoProgramTest*:TestDevice/*:Faults/DeviceFaultRunTest*:AfterPage/KilledRunTest*:Signals/StoppedRunTest*:Pictures/RecognisedRunTest*:SearchablePdf*'
  done
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
