#!/bin/sh
# Writes the manifest of the plug-in that the Makefile builds from instrument
# folders: one folder's plugin.json as it is, or several folders' joined into
# one plug-in of all their modules, slug SLUG, named NAME (or SLUG), the rest
# of its fields from the first folder. Its version gets Rack's major number
# (Rack 2 loads only "2.x.y", Rack v1 only "1.x.y"), the rest kept.
# Usage: scripts/merge-manifests.sh MAJOR SLUG NAME DIR...   (SLUG, NAME may be "")
set -eu
major="$1"
slug="$2"
name="$3"
shift 3
manifests=""
for dir in "$@"; do
	if [ ! -f "$dir/plugin.json" ]; then
		echo "$dir has no plugin.json: name a folder of examples/ or one made by quorbel pack" >&2
		exit 1
	fi
	manifests="$manifests $dir/plugin.json"
done
# shellcheck disable=SC2086
exec jq -s --arg major "$major" --arg slug "$slug" --arg name "$name" '
	([.[] | (.modules // [])[]]) as $modules
	| ([$modules[].slug] | group_by(.) | map(select(length > 1)[0])) as $twice
	| if ($twice | length) > 0 then
		error("module " + ($twice | join(", ")) + " is listed by more than one folder: a plug-in holds a module once")
	else . end
	| .[0] + {modules: $modules}
	| if $slug != "" then .slug = $slug | .name = $slug else . end
	| if $name != "" then .name = $name else . end
	| .version |= sub("^[0-9]+[.]"; $major + ".")
' $manifests
