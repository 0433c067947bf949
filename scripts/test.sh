#!/bin/sh
# Builds everything and runs every test three times: in a normal build for
# Rack v1, where the plug-in's sources must also compile warning-free under
# the Rack SDK's flags; in the same build for Rack 2 (the host speaking Rack
# 2's API, the plug-in compiled as for the Rack 2 SDK), which also compares
# every example with the v1 build's; and in a Rack v1 build with the
# address, undefined-behaviour and float-overflow sanitizers, where any
# report fails the run. Then fuzzes every reader a fixed number of runs with
# libFuzzer, where any report fails too. JOBS sets how many compilers and
# tests run at once (default: one per processor).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=ON -DQUORBEL_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Rack 2: build and test"
cmake -S . -B build-rack2 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_RACK=2 -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=OFF \
	-DQUORBEL_WERROR=ON -DQUORBEL_OTHER_TOOL="$PWD/build/quorbel" >/dev/null
cmake --build build-rack2 -j"$jobs"
ctest --test-dir build-rack2 --output-on-failure -j"$jobs"

echo "== sanitizers (Rack v1)"
san="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DQUORBEL_TESTS=ON -DQUORBEL_BENCH=OFF \
	-DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
	-DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" -DCMAKE_MODULE_LINKER_FLAGS="$san" >/dev/null
cmake --build build-san -j"$jobs"
# A report aborts the test that made it; a leak fails it at exit.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
	ctest --test-dir build-san --output-on-failure -j"$jobs"

echo "== fuzzing"
JOBS="$jobs" scripts/fuzz.sh
echo "== all tests passed in all three builds and the fuzzing build"
