#!/usr/bin/env bash
# Runs one fuzz target (built by fuzz/build.sh) on its committed seeds for a while:
#   ./fuzz/run.sh BmpReadFuzz [seconds, default 300] [more libFuzzer options]
# New inputs go to fuzz/corpus-<target>/ (not committed); the seeds in fuzz/seeds/<target>/
# are only read. Crashes are written to fuzz/out/<target>/ and become fixtures of the reader's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh <target> [seconds] [libFuzzer options]}
seconds=${2:-300}
shift $(($# < 2 ? $# : 2))
mkdir -p "fuzz/corpus-$target" "fuzz/out/$target"
exec "build-fuzz/bin/$target" "fuzz/corpus-$target" "fuzz/seeds/$target" -max_total_time="$seconds" \
  -artifact_prefix="fuzz/out/$target/" -print_final_stats=1 "$@"
