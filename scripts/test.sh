#!/bin/sh
# Builds everything and runs every test three times: in a normal build for
# Rack 2 (build/: the host speaking Rack 2's API, the plug-in's sources
# compiled warning-free under the Rack 2 SDK's flags); in the same build for
# Rack v1 (build-rack1/, under the Rack v1 SDK's flags), which also compares
# every example with the Rack 2 build's; and in a Rack 2 build with the
# address, undefined-behaviour and float-overflow sanitizers, where any
# report fails the run. Then fuzzes every reader a fixed number of runs with
# libFuzzer, where any report fails too. JOBS sets how many compilers and
# tests run at once (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"

# A failed stage ends the run; its name is the log's last line.
stage=""
on_exit() {
	if [ "$1" -ne 0 ] && [ -n "$stage" ]; then
		echo "== failed: $stage" >&2
	fi
}
trap 'on_exit $?' EXIT
begin() {
	stage="$1"
	echo "== $1"
}

# After a failed ctest run in build tree $1: each failed test's name and the
# first lines of its output (without gtest's banners and libFuzzer's progress
# lines), so that the end of the log says what failed and why.
summarise_failures() {
	failed="$1/Testing/Temporary/LastTestsFailed.log"
	log="$1/Testing/Temporary/LastTest.log"
	echo "== failed tests in $1:"
	if [ ! -s "$failed" ]; then
		echo "(ctest named none: see its messages above)"
		return 0
	fi
	# Its lines are NUMBER:NAME.
	sed 's/^[0-9]*://' "$failed" | while IFS= read -r name; do
		echo "-- $name"
		awk -v name="$name" -v max=30 '
			index($0, " Test: ") && substr($0, index($0, " Test: ") + 7) == name { found = 1; next }
			found == 1 && $0 == "Output:" { found = 2; getline; next }
			found == 2 && $0 == "<end of output>" { exit }
			found == 2 && !/^\[(==========|----------| RUN      |       OK |  PASSED  )\]/ && !/^Note: Google Test filter/ &&
				!/^INFO: / && !/^#[0-9]+\t/ {
				if (shown++ == max) { print "..."; exit }
				print
			}
			END { if (!shown) print "(no output)" }' "$log"
	done
}

# ctest in build tree $1 with the further arguments; a failure ends with the
# summary above.
run_tests() {
	dir="$1"
	shift
	rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
	if ! ctest --test-dir "$dir" --output-on-failure "$@"; then
		summarise_failures "$dir"
		return 1
	fi
}

# Each tree names its Rack, so that a tree configured for the other one
# before is switched rather than kept.
begin "Rack 2: build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_RACK=2 -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=ON \
	-DQUORBEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
run_tests build -j"$jobs"

begin "Rack v1: build and test"
cmake -S . -B build-rack1 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_RACK=1 -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=OFF \
	-DQUORBEL_WERROR=ON -DQUORBEL_OTHER_TOOL="$PWD/build/quorbel" >/dev/null
cmake --build build-rack1 -j"$jobs"
run_tests build-rack1 -j"$jobs"

# The sanitizers watch the Rack users run: Rack 2's host has every path
# Rack v1's has, and more (port and light records, switch quantities,
# bypass routes, the light layer).
begin "sanitizers (Rack 2)"
san="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_RACK=2 -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=OFF \
	-DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
	-DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san" >/dev/null
cmake --build build-san -j"$jobs"
# A report aborts the test that made it; a leak fails it at exit. The
# options reach these tests only, not the fuzzing below.
(
	export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
	export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
	run_tests build-san -j"$jobs"
)

begin "fuzzing"
rm -f build-fuzz/Testing/Temporary/LastTestsFailed.log
if ! JOBS="$jobs" scripts/fuzz.sh; then
	summarise_failures build-fuzz
	exit 1
fi
echo "== all tests passed in the Rack 2, Rack v1 and sanitizer builds and the fuzzing build"
