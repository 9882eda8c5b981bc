#!/usr/bin/env bash
# ./run.sh [retouch] [args]: builds when needed and starts a program. The program runs in the
# caller's folder, so relative paths among the arguments name the caller's files.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BENCH=ON
cmake --build "$root/build" >&2
prog=kavrel
if [ "${1:-}" = retouch ]; then prog=retouch; shift; fi
if [ ! -x "$root/build/bin/$prog" ]; then
  echo "$prog is not built yet." >&2
  exit 1
fi
exec "$root/build/bin/$prog" "$@"
