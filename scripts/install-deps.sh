#!/bin/sh
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install-deps.sh [extra-package...]
set -eu

packages="cmake g++ make pkg-config
libcsound64-dev libcsnd-dev
csound csound-plugins
dpf-source libosmesa6-dev libgl-dev libpng-dev
libjansson-dev libsndfile1-dev libcli11-dev
ttf-bitstream-vera
libgtest-dev libgmock-dev libbenchmark-dev
librtaudio-dev librtmidi-dev libglfw3-dev libx11-dev xvfb xauth pulseaudio pulseaudio-utils
clang libclang-rt-14-dev
jq zip zstd libzstd-dev $*"

missing=""
for p in $packages; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
		missing="$missing $p"
	fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
	sudo=""
else
	sudo="sudo"
fi
echo "Installing:$missing" >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
