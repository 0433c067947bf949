#!/bin/sh
# Builds the project and plays the bundled example: its sound to demo/Voice.wav,
# its lights to demo/Voice-lights.csv.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORBEL_TESTS=OFF -DQUORBEL_BENCH=OFF >/dev/null
cmake --build build --target quorbel -j"$(nproc)"
mkdir -p demo
build/quorbel run examples/Voice --seconds 4 --out demo/Voice.wav --lights demo/Voice-lights.csv
echo "Listen to demo/Voice.wav; the command is build/quorbel (see build/quorbel --help)."
