#!/bin/sh
# Puts the files of an instrument folder that Rack needs beside the instrument
# (the images it names, the files it includes, additions to res/) where the
# SDK's `make dist` packs from: the project root, at the same relative paths.
# Prints those paths for DISTRIBUTABLES; records every file it placed in
# .instrument-files so `make clean` takes away exactly those.
# Usage: scripts/instrument-files.sh INSTRUMENT_DIR SLUG
set -eu
dir="$1"
slug="$2"
# Files placed by an earlier run are ours still, though they are here now.
placed="$(cat .instrument-files 2>/dev/null || true)"
: >.instrument-files
(cd "$dir" && find . -type f ! -name plugin.so ! -name plugin.json ! -name "$slug.csd" | sed 's|^\./||' | sort) |
while IFS= read -r f; do
	if [ -e "$f" ] && ! printf '%s\n' "$placed" | grep -qxF "$f"; then
		# Our own artwork and font, copied into a packed folder, are already here.
		cmp -s "$dir/$f" "$f" && continue
		echo "$dir/$f: a different $f is already in the project; rename it in the instrument" >&2
		exit 1
	fi
	mkdir -p "$(dirname "$f")"
	cp "$dir/$f" "$f"
	echo "$f" >>.instrument-files
	case "$f" in
	res/*) ;;
	*) echo "$f" ;;
	esac
done
