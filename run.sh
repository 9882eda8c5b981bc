#!/usr/bin/env bash
# ./run.sh [retouch] [args]: builds the program when needed and starts it. The program runs in
# the caller's folder, so relative paths among the arguments name the caller's files.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
prog=kavrel
if [ "${1:-}" = retouch ]; then prog=retouch; shift; fi
[ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BENCH=ON >&2
# The target list is read whole before it is searched: a reader that stops at its match would end
# ninja with SIGPIPE, and under pipefail a built program would then look missing.
targets="$(ninja -C "$root/build" -t targets all 2>/dev/null || true)"
if grep -q "^$prog:" <<<"$targets"; then
  cmake --build "$root/build" --target "$prog" >&2
else
  echo "$prog is not built yet." >&2
  exit 1
fi
exec "$root/build/bin/$prog" "$@"
