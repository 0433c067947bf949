#!/bin/sh
# Puts what instrument folders hold for Rack (each module's instrument, the
# images it names, the files it includes, additions to res/, factory presets)
# where the SDK's `make dist` packs from: the project root, at the same
# relative paths. Prints those paths for DISTRIBUTABLES, but those under res/
# (the Makefile packs res/ whole); records every file it placed in
# .instrument-files so that `make clean` takes away exactly those. A preset
# made while its instrument was a plug-in of its own is given the plug-in's
# slug, or Rack would refuse it.
# Usage: scripts/instrument-files.sh SLUG DIR...
#        scripts/instrument-files.sh --remove
set -eu
record=.instrument-files

if [ "$1" = --remove ]; then
	[ -f "$record" ] || exit 0
	while IFS= read -r f; do
		rm -f "$f"
		# The folders it leaves empty go too; the project's own stay.
		[ "$(dirname "$f")" = . ] || rmdir -p "$(dirname "$f")" 2>/dev/null || true
	done <"$record"
	rm -f "$record"
	exit 0
fi

slug="$1"
shift
# Files placed by an earlier run are ours still, though they are here now;
# the record keeps them, and what this run places, whatever becomes of it.
placed="$(cat "$record" 2>/dev/null || true)"
: >"$record.new"
keep_record() {
	{ printf '%s\n' "$placed"; cat "$record.new"; } | grep -v '^$' | sort -u >"$record.all" || true
	mv "$record.all" "$record"
	rm -f "$record.new" "$record.preset"
}
trap keep_record EXIT
for dir in "$@"; do
	listed="$(jq -r '.modules[]?.slug' "$dir/plugin.json")"
	(cd "$dir" && find . -type f ! -name plugin.so ! -path ./plugin.json | sed 's|^\./||' | sort) |
	while IFS= read -r f; do
		case "$f" in
		*/*) ;;
		# An instrument the manifest does not list is no module of it.
		*.csd) printf '%s\n' "$listed" | grep -qxF "${f%.csd}" || continue ;;
		esac
		from="$dir/$f"
		case "$f" in
		presets/*.vcvm)
			from="$record.preset"
			jq --arg slug "$slug" '.plugin = $slug' "$dir/$f" >"$from"
			;;
		esac
		if grep -qxF "$f" "$record.new"; then
			cmp -s "$from" "$f" && continue
			echo "$dir/$f: another of the folders holds a different $f; rename one of them" >&2
			exit 1
		fi
		if [ -e "$f" ] && ! printf '%s\n' "$placed" | grep -qxF "$f"; then
			# Our own artwork and font, copied into a packed folder, are already here.
			cmp -s "$from" "$f" && continue
			echo "$dir/$f: a different $f is already in the project; rename it in the instrument" >&2
			exit 1
		fi
		mkdir -p "$(dirname "$f")"
		cp "$from" "$f"
		echo "$f" >>"$record.new"
		case "$f" in
		res/*) ;;
		*) echo "$f" ;;
		esac
	done
done
