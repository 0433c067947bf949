#!/bin/sh
# The root Makefile, as a user with the Rack SDK runs it, against a stand-in
# SDK of the Rack the host is built for (1 or 2): `make dist` must give
# dist/<slug>/ and its package (v1: a zip; Rack 2: a zstd tar .vcvplugin),
# warning-free, with the manifest's version of that Rack, and the folder must
# load and play in the host unchanged.
set -eu
source_dir="$1"
quorbel="$2"
major="${3:-1}"
if [ "$major" = 2 ]; then
	sdk="$source_dir/tests/sdk/fake-rack2-sdk"
else
	sdk="$source_dir/tests/sdk/fake-rack-sdk"
fi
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
	"$quorbel" run "dist/$instrument" --samples 4410 --quiet >run.log 2>&1 || { cat run.log; fail "run $instrument"; }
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
"$quorbel" pack mine/Dot.csd --out packs >pack.log 2>&1 || { cat pack.log; fail "quorbel pack"; }
before="$(find . -path ./packs -prune -o -path ./mine -prune -o -type f -print | sort)"
make dist RACK_DIR="$sdk" INSTRUMENT=packs/Dot >build.log 2>&1 ||
	{ cat build.log; fail "make dist for a packed folder"; }
built_cleanly
for f in plugin.so plugin.json Dot.csd extra.orc art/dot.svg res/Vera-Bold.ttf; do
	listing "$(package Dot)" | grep -qx "Dot/$f" || fail "the packed folder's package lacks $f"
done
"$quorbel" run dist/Dot --samples 4410 --quiet >run.log 2>&1 || { cat run.log; fail "run Dot"; }
make clean RACK_DIR="$sdk" INSTRUMENT=packs/Dot >/dev/null
after="$(find . -path ./packs -prune -o -path ./mine -prune -o -type f -print | sort)"
[ "$before" = "$after" ] || fail "make clean left files behind: $(echo "$after" | grep -vxF "$before")"

echo "make dist for Rack $major: both examples and a packed folder packed and played"
