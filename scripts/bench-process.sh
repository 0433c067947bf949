#!/bin/sh
# Times the whole process of `quorbel run F --seconds S --out x.wav` against
# `csound -n F` on the same files: the examples, a heavy orchestra and a
# nearly empty one (the host's fixed cost). Each file is copied with its held
# notes ending at S seconds, so Csound alone stops where the run does. Runs
# alternate which program goes first; each figure is the median of the
# runs' own ratios, so the machine's drift reaches both alike. Also the
# resident memory of both (median peak), and the start-up to the first
# sample: the same two commands rendering one control period.
# Usage: scripts/bench-process.sh [QUORBEL]   (default build/quorbel)
# RUNS (default 15) and DURATION (seconds of sound, default 60) change the work.
set -eu
cd "$(dirname "$0")/.."
quorbel="${1:-build/quorbel}"
runs="${RUNS:-15}"
seconds="${DURATION:-60}"
[ -x "$quorbel" ] || { echo "$quorbel: not built; run cmake --build build first" >&2; exit 2; }
command -v csound >/dev/null || { echo "csound: not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM

# Nanoseconds of wall time and the peak resident KiB of one command, as
# "NS KIB". Both programs pay the same for /usr/bin/time.
measure() {
	start=$(date +%s%N)
	/usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || {
		echo "failed: $*" >&2
		exit 1
	}
	end=$(date +%s%N)
	echo "$((end - start)) $(tail -n 1 "$work/rss")"
}

# The median of the numbers on standard input.
median() {
	sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "goal met" or "goal missed" for a ratio.
verdict() {
	awk -v r="$1" -v g="$2" 'BEGIN { printf "%.2f %s", g, (r <= g ? "met" : "missed") }'
}

# Copies the instrument with every held note (duration z) lasting $2 seconds.
limited() {
	out="$work/$(basename "$1" .csd)-$3.csd"
	sed "/<CsScore>/,/<\/CsScore>/ s/^\(i.*[[:space:]]\)z[[:space:]]*$/\1$2/" "$1" >"$out"
	echo "$out"
}

# Runs both commands $runs times, order alternating; prints the median ratio
# of times, the median times in ms and the median peak memory in MiB.
pair() {
	file="$1"
	length="$2"
	: >"$work/ratios"
	: >"$work/q"
	: >"$work/c"
	i=0
	while [ "$i" -lt "$runs" ]; do
		if [ $((i % 2)) -eq 0 ]; then
			q=$(measure "$quorbel" run "$file" $length --out "$work/x.wav")
			c=$(measure csound -n "$file")
		else
			c=$(measure csound -n "$file")
			q=$(measure "$quorbel" run "$file" $length --out "$work/x.wav")
		fi
		echo "$q" >>"$work/q"
		echo "$c" >>"$work/c"
		awk -v q="${q% *}" -v c="${c% *}" 'BEGIN { print q / c }' >>"$work/ratios"
		i=$((i + 1))
	done
	ratio=$(median <"$work/ratios")
	qt=$(cut -d' ' -f1 "$work/q" | median)
	ct=$(cut -d' ' -f1 "$work/c" | median)
	qm=$(cut -d' ' -f2 "$work/q" | median)
	cm=$(cut -d' ' -f2 "$work/c" | median)
	awk -v r="$ratio" -v qt="$qt" -v ct="$ct" -v qm="$qm" -v cm="$cm" \
		'BEGIN { printf "%.3f %.1f %.1f %.1f %.1f", r, qt / 1e6, ct / 1e6, qm / 1024, cm / 1024 }'
}

echo "quorbel run F --seconds $seconds --out x.wav against csound -n F, whole processes, $runs runs each, order alternating"
echo "ratio: median of the runs' time ratios; memory: median peak resident size"
echo
printf '%-6s %-8s %8s %12s %12s %10s %10s %8s  %s\n' file case ratio "quorbel ms" "csound ms" "quorbel MB" \
	"csound MB" "MB more" goal
for entry in Voice:examples/Voice/Voice.csd:1.05 Echo:examples/Echo/Echo.csd:1.10 \
	Heavy:bench/instruments/Heavy.csd:1.02 Empty:bench/instruments/Empty.csd:1.30; do
	name="${entry%%:*}"
	rest="${entry#*:}"
	src="${rest%%:*}"
	goal="${rest#*:}"
	rate=$(sed -n 's/^[[:space:]]*sr[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$src" | head -n 1)
	[ "$rate" = 44100 ] || { echo "$src: sr must be 44100, the run's rate, for csound to match it" >&2; exit 2; }
	ksmps=$(sed -n 's/^[[:space:]]*ksmps[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$src" | head -n 1)

	long=$(limited "$src" "$seconds" long)
	set -- $(pair "$long" "--seconds $seconds")
	more=$(awk -v a="$4" -v b="$5" 'BEGIN { printf "%.1f", a - b }')
	printf '%-6s %-8s %8s %12s %12s %10s %10s %8s  %s\n' "$name" "${seconds}s" "$1" "$2" "$3" "$4" "$5" "$more" \
		"$(verdict "$1" "$goal")"
	if [ "$name" = Voice ]; then
		memoryGoal=$(awk -v m="$more" 'BEGIN { print (m <= 10 ? "met" : "missed") }')
		echo "       memory: $more MB more than csound; goal: within 10 MB, $memoryGoal"
	fi

	# One control period: Csound's score ends after it, the run after as many
	# samples.
	short=$(limited "$src" "$(awk -v k="$ksmps" -v r="$rate" 'BEGIN { printf "%.9f", k / r }')" short)
	set -- $(pair "$short" "--samples $ksmps")
	printf '%-6s %-8s %8s %12s %12s %10s %10s %8s  %s\n' "$name" start-up "$1" "$2" "$3" "$4" "$5" "" \
		"$(verdict "$1" 1.10)"
done
