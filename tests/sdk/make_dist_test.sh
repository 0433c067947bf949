#!/bin/sh
# The root Makefile, as a user with the Rack SDK runs it, against a stand-in
# SDK of the Rack the host is built for (1 or 2): `make dist` must give
# dist/<slug>/ and its package (v1: a zip; Rack 2: a zstd tar .vcvplugin),
# warning-free, with the manifest's version of that Rack, and the folder must
# load and play in the host unchanged; so must a plug-in of several
# instruments, from a packed folder or from several folders joined.
set -eu
source_dir="$1"
quorbel="$2"
major="${3:-1}"
if [ "$major" = 2 ]; then
	sdk="$source_dir/tests/sdk/fake-rack2-sdk"
else
	sdk="$source_dir/tests/sdk/fake-rack-sdk"
fi
# Each package compiles src/ afresh: two compilers at once halve the wait.
export MAKEFLAGS=-j2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cp -r "$source_dir/Makefile" "$source_dir/src" "$source_dir/res" "$source_dir/examples" "$source_dir/scripts" "$work/"
rm -f "$work/res/Vera-Bold.ttf"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The files a package holds, one "<slug>/<path>" a line.
package() {
	if [ "$major" = 2 ]; then echo "dist/$1-$major.0.0-lin-x64.vcvplugin"; else echo "dist/$1-$major.0.0-lin.zip"; fi
}
listing() {
	if [ "$major" = 2 ]; then zstd -q -dc "$1" | tar -t; else unzip -Z1 "$1"; fi
}
built_cleanly() {
	if grep -q "specified more than once\|warning:" build.log; then cat build.log; fail "make dist warned"; fi
}

# Runs a folder as `quorbel run` does. What the stand-in SDK built (dist/)
# is, for Rack 2, a plug-in with a static copy of libstdc++ of its own, as
# the SDK's plugin.mk links it, whose exception pool a sanitized host's leak
# checker sees lost once the library is closed: that is the SDK's runtime,
# not ours, so those runs are not leak-checked (the host's own plug-in is,
# everywhere else).
play() {
	case "$major:$1" in
	2:dist/*) ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$quorbel" run "$@" ;;
	*) "$quorbel" run "$@" ;;
	esac
}

# Without an SDK the Makefile says where to get one and points at CMake.
if make RACK_DIR=/nonexistent >out.txt 2>&1; then fail "make without an SDK succeeded"; fi
grep -q "vcvrack.com" out.txt || fail "no word on where to get the SDK"
grep -q "scripts/test.sh" out.txt || fail "the CMake commands are not shown"

for instrument in Voice Echo; do
	make dist RACK_DIR="$sdk" INSTRUMENT="$instrument" >build.log 2>&1 ||
		{ cat build.log; fail "make dist for $instrument"; }
	built_cleanly
	zip="$(package "$instrument")"
	[ -f "$zip" ] || fail "no $zip"
	for f in plugin.so plugin.json "$instrument.csd" res/QuorbelRack.svg res/Port.svg res/Screw.svg \
		res/choice.svg res/Vera-Bold.ttf; do
		listing "$zip" | grep -qx "$instrument/$f" || fail "$zip lacks $f"
	done
	[ "$(jq -r .version "dist/$instrument/plugin.json")" = "$major.0.0" ] || fail "manifest version for Rack $major"
	[ "$(jq -r .slug "dist/$instrument/plugin.json")" = "$instrument" ] || fail "plug-in slug"
	[ "$(jq -r '.modules[0].slug' "dist/$instrument/plugin.json")" = "$instrument" ] || fail "module slug"
	play "dist/$instrument" --samples 4410 --quiet >run.log 2>&1 || { cat run.log; fail "run $instrument"; }
	make clean RACK_DIR="$sdk" INSTRUMENT="$instrument" >/dev/null
done
# A folder made by quorbel pack, with an image and an include of its own,
# reaches the zip whole, and make clean leaves the project as it was.
mkdir -p mine/art
sed 's|^<Quorbel>$|&\nimage bounds(0, 0, 20, 20), file("art/dot.svg")|' examples/Voice/Voice.csd >mine/Dot.csd
printf '#include "extra.orc"\n' >>mine/Dot.csd
printf '; nothing but a comment\n' >mine/extra.orc
printf '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><circle cx="2" cy="2" r="2"/></svg>\n' \
	>mine/art/dot.svg
"$quorbel" pack mine/Dot.csd --license MIT --out packs >pack.log 2>&1 || { cat pack.log; fail "quorbel pack"; }
before="$(find . -path ./packs -prune -o -path ./mine -prune -o -type f -print | sort)"
make dist RACK_DIR="$sdk" INSTRUMENT=packs/Dot >build.log 2>&1 ||
	{ cat build.log; fail "make dist for a packed folder"; }
built_cleanly
for f in plugin.so plugin.json Dot.csd extra.orc art/dot.svg res/Vera-Bold.ttf; do
	listing "$(package Dot)" | grep -qx "Dot/$f" || fail "the packed folder's package lacks $f"
done
play dist/Dot --samples 4410 --quiet >run.log 2>&1 || { cat run.log; fail "run Dot"; }
make clean RACK_DIR="$sdk" INSTRUMENT=packs/Dot >/dev/null
after="$(find . -path ./packs -prune -o -path ./mine -prune -o -type f -print | sort)"
[ "$before" = "$after" ] || fail "make clean left files behind: $(echo "$after" | grep -vxF "$before")"

# The last samples of a run of one module, to compare runs by.
tail_of() {
	play "$@" --samples 4410 --out packs/tail.wav --quiet >run.log 2>&1 || { cat run.log; fail "run $*"; }
	tail -c 8820 packs/tail.wav | od -An -tx1
}

# A plug-in of three instruments, made by quorbel pack with a factory
# preset: make dist packs all three and the preset, and each module of the
# package plays as its instrument packed alone.
mkdir -p trio mypresets/Lead
cp examples/Voice/Voice.csd trio/Lead.csd
cp examples/Echo/Echo.csd trio/Space.csd
sed 's/range(0, 1, 0.45, 1, 0.01), value(0.45)/range(0, 1, 0.2, 1, 0.01), value(0.2)/' examples/Voice/Voice.csd \
	>trio/Bass.csd
cmp -s trio/Bass.csd trio/Lead.csd && fail "the bass is no different from the lead"
"$quorbel" run trio/Lead.csd --samples 10 --save-preset mypresets/Lead/Bright.vcvm --quiet --no-check >run.log 2>&1 ||
	{ cat run.log; fail "saving a preset"; }
"$quorbel" pack trio/Lead.csd trio/Space.csd trio/Bass.csd --slug Trio --license MIT --presets mypresets --out packs \
	--no-check >pack.log 2>&1 || { cat pack.log; fail "quorbel pack of three"; }
before="$(find . -path ./packs -prune -o -path ./mine -prune -o -path ./trio -prune -o -path ./mypresets -prune \
	-o -type f -print | sort)"
make dist RACK_DIR="$sdk" INSTRUMENT=packs/Trio >build.log 2>&1 || { cat build.log; fail "make dist for three"; }
built_cleanly
for f in plugin.so plugin.json Lead.csd Space.csd Bass.csd presets/Lead/Bright.vcvm res/Vera-Bold.ttf; do
	listing "$(package Trio)" | grep -qx "Trio/$f" || fail "the package of three lacks $f"
done
[ "$(jq -r '[.modules[].slug] | join(" ")' dist/Trio/plugin.json)" = "Lead Space Bass" ] || fail "the three modules"
for m in Lead Space Bass; do
	"$quorbel" pack "trio/$m.csd" --license MIT --out packs/alone --no-check >pack.log 2>&1 || { cat pack.log; fail "pack $m"; }
	[ "$(tail_of dist/Trio --module "$m")" = "$(tail_of "packs/alone/$m")" ] || fail "module $m does not play its own file"
done
play dist/Trio --module Lead --preset Bright --samples 10 --quiet >run.log 2>&1 ||
	{ cat run.log; fail "the packed preset"; }
make clean RACK_DIR="$sdk" INSTRUMENT=packs/Trio >/dev/null

# Two examples joined into one plug-in: it needs its own slug.
if make dist RACK_DIR="$sdk" INSTRUMENTS="Voice Echo" >build.log 2>&1; then fail "two folders without a SLUG"; fi
grep -q "SLUG=NAME" build.log || { cat build.log; fail "no word of SLUG"; }
make dist RACK_DIR="$sdk" INSTRUMENTS="Voice Echo" SLUG=Duo >build.log 2>&1 ||
	{ cat build.log; fail "make dist INSTRUMENTS"; }
built_cleanly
[ "$(jq -r '.slug + ": " + ([.modules[].slug] | join(" "))' dist/Duo/plugin.json)" = "Duo: Voice Echo" ] ||
	fail "the joined manifest"
for m in Voice Echo; do
	[ "$(tail_of dist/Duo --module "$m")" = "$(tail_of "examples/$m")" ] || fail "module $m of Duo"
done
make clean RACK_DIR="$sdk" INSTRUMENTS="Voice Echo" SLUG=Duo >/dev/null
after="$(find . -path ./packs -prune -o -path ./mine -prune -o -path ./trio -prune -o -path ./mypresets -prune \
	-o -type f -print | sort)"
[ "$before" = "$after" ] || fail "make clean left files behind: $(echo "$after" | grep -vxF "$before")"

echo "make dist for Rack $major: both examples, a packed folder, three instruments in one and two joined, played"
