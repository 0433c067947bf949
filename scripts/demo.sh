#!/bin/sh
# Builds the project for Rack 2 and plays the bundled example for four
# seconds: its sound to demo/Voice.wav, its lights to demo/Voice-lights.csv
# and its panel, as it looks at the end, to demo/Voice.png (drawn at zoom 2).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The same configuration as scripts/test.sh, so the two never rebuild each
# other's work; only the command and the plug-in are built here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORBEL_RACK=2 >/dev/null
cmake --build build --target quorbel -j"$(nproc)"
mkdir -p demo
build/quorbel run build/plugins/Voice --seconds 4 --out demo/Voice.wav --lights demo/Voice-lights.csv \
	--panel demo/Voice.png --zoom 2 >demo/Voice.log 2>&1 || { cat demo/Voice.log; exit 1; }
# The run's own summary; Csound's and the plug-in's messages stay in the log.
grep -A4 '^Voice: ' demo/Voice.log
echo "Wrote demo/Voice.wav (listen), demo/Voice.png (look) and demo/Voice-lights.csv;"
echo "Csound's and the plug-in's messages are in demo/Voice.log. The tool is build/quorbel (--help)."
