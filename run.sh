#!/usr/bin/env bash
# ./run.sh [retouch] [args]: builds when needed and starts a program.
set -euo pipefail
cd "$(dirname "$0")"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BENCH=ON
cmake --build build
prog=kavrel
if [ "${1:-}" = retouch ]; then prog=retouch; shift; fi
if [ ! -x "build/bin/$prog" ]; then
  echo "$prog is not built yet: the programs do not exist yet (only the libraries and their tests)." >&2
  exit 1
fi
exec "build/bin/$prog" "$@"
