#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*Fuzz.cpp) with clang, ASan and UBSan into build-fuzz/bin/:
# all of them, or those named (./fuzz/build.sh BmpReadFuzz PngReadFuzz).
# Run one on its committed seeds (fuzz/seeds/<target>/): fuzz/run.sh BmpReadFuzz 300
# Crashes it finds become fixtures of the reader's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVREL_FUZZ=ON -DKAVREL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
if (($#)); then
  cmake --build build-fuzz --target "$@"
else
  cmake --build build-fuzz
fi
