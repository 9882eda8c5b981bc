#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"

# A fresh machine gets its packages first (nothing is installed when all are there).
./setup.sh --deps-only

# Any compiler warning fails this build (KAVREL_WERROR=OFF ./test.sh lets a newer compiler's new
# warnings through while they are mended).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKAVREL_SANITIZE=ON -DKAVREL_BENCH=OFF \
      -DKAVREL_WERROR="${KAVREL_WERROR:-ON}"
cmake --build build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# A test that hangs fails after 15 minutes instead of holding the run.
ctest --test-dir build-asan --output-on-failure --timeout 900 -j"$(nproc)" "$@"
