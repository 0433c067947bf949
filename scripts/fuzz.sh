#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer in build-fuzz, then either
# runs the fuzzing tests (each target a fixed number of runs from its seeds,
# as the test script does) or fuzzes one target for a while.
#   scripts/fuzz.sh                    the fixed runs of every target
#   scripts/fuzz.sh TARGET SECONDS     one target (description, svg, patch,
#                                      manifest, wav, ...) for that long
# A long run keeps what it learns in build-fuzz/tests/fuzz/work/TARGET/corpus
# for the next, and writes findings beside it (crash-*, leak-*, timeout-*,
# oom-*); reproduce one with build-fuzz/tests/fuzz/fuzz_TARGET FILE. It takes
# inputs up to the sizes the target's reader documents, under a memory limit
# below what they may cost (build-fuzz/tests/fuzz/long/TARGET.txt, set in
# tests/fuzz/CMakeLists.txt). Extra arguments go to libFuzzer after those,
# and win. JOBS sets the build's and tests' parallel jobs.
set -eu
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_RACK=2 -DQUORBEL_FUZZ=ON \
	>/dev/null
cmake --build build-fuzz -j"$jobs"
if [ $# -eq 0 ]; then
	exec ctest --test-dir build-fuzz --output-on-failure -j"$jobs"
fi
if [ $# -lt 2 ]; then
	echo "usage: scripts/fuzz.sh [TARGET SECONDS [libFuzzer option...]]" >&2
	exit 2
fi
target="${1#fuzz_}"
seconds="$2"
shift 2
dir=build-fuzz/tests/fuzz
if [ ! -x "$dir/fuzz_$target" ]; then
	echo "no fuzz target \"$target\"; there are: $(cd "$dir" && ls fuzz_* | sed 's/^fuzz_//' | tr '\n' ' ')" >&2
	exit 2
fi
work="$dir/work/$target"
mkdir -p "$work/corpus"
# shellcheck disable=SC2046
exec "$dir/fuzz_$target" -max_total_time="$seconds" $(cat "$dir/long/$target.txt") \
	-dict="tests/fuzz/dict/$target.dict" -artifact_prefix="$work/" "$@" "$work/corpus" "$dir/seeds/$target"
