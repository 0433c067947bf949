#!/bin/sh
# Times the whole process of `quorbel run F --seconds S --out x.wav` against
# Csound alone on the same files: `csound -o c.wav -W -f` writing the WAV the
# run writes (32-bit float samples, one channel per output jack, at the
# run's rate: the fair baseline, which the goals are held to) and `csound -n`
# writing nothing (the floor of both, which shows what the file costs). The
# files: the examples, a heavy orchestra and a nearly empty one (the host's
# fixed cost). Each file is copied with its held notes ending at S seconds,
# so Csound alone stops where the run does; Csound's copy also hands each
# jack's channel to its output, as a Csound user writing that file would.
# Runs rotate which program goes first; each figure is the median of the
# runs' own ratios, so the machine's drift reaches all three alike. Also the
# resident memory (median peak), and the start-up to the first sample: the
# same commands rendering two control periods and a sample, the run with its
# check and without.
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
# "NS KIB". Every program pays the same for /usr/bin/time.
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

# "GOAL met" or "GOAL missed" for a ratio.
verdict() {
	awk -v r="$1" -v g="$2" 'BEGIN { printf "%.2f %s", g, (r <= g ? "met" : "missed") }'
}

# A WAV file's sample format (WAVE_FORMAT tag, 3 for float), channels, rate,
# bits per sample and frames, read from its chunks.
wavFormat() {
	od -An -v -tu1 -N 4096 "$1" | awk '
		{ for (i = 1; i <= NF; i++) b[n++] = $i }
		function u16(p) { return b[p] + 256 * b[p + 1] }
		function u32(p) { return u16(p) + 65536 * u16(p + 2) }
		function id(p) { return sprintf("%c%c%c%c", b[p], b[p + 1], b[p + 2], b[p + 3]) }
		END {
			fmt = ch = rate = bits = data = 0
			for (p = 12; p + 8 <= n; p += 8 + len + len % 2) {
				len = u32(p + 4)
				if (id(p) == "fmt ") {
					fmt = u16(p + 8); ch = u16(p + 10); rate = u32(p + 12); bits = u16(p + 22)
					# WAVE_FORMAT_EXTENSIBLE names the format in its sub-format.
					if (fmt == 65534) fmt = u16(p + 32)
				}
				if (id(p) == "data") { data = len; break }
			}
			frames = (ch && bits) ? data / (ch * bits / 8) : 0
			printf "%d %d %d %d %d\n", fmt, ch, rate, bits, frames
		}'
}

# Copies the instrument with every held note (duration z) lasting $2 seconds.
limited() {
	out="$work/$(basename "$1" .csd)-$3.csd"
	sed "/<CsScore>/,/<\/CsScore>/ s/^\(i.*[[:space:]]\)z[[:space:]]*$/\1$2/" "$1" >"$out"
	echo "$out"
}

# The channels of the description's output jacks, one a line, in jack order.
outputChannels() {
	awk '/<Quorbel>/ { d = 1; next } /<\/Quorbel>/ { d = 0 }
		d && $1 == "cvoutput" && match($0, /channel\("[^"]*"\)/) { print substr($0, RSTART + 9, RLENGTH - 11) }' "$1"
}

# A copy of $1 (already limited to $2 seconds) for Csound alone writing the
# run's WAV: as many output channels as jacks, and an instrument defined
# last, so that it runs after the others in each control period, that reads
# each jack's channel and writes it to its output for the whole score.
writingCopy() {
	out="${1%.csd}-wav.csd"
	outputChannels "$1" >"$work/outs"
	count=$(wc -l <"$work/outs")
	awk -v outs="$work/outs" -v count="$count" -v seconds="$2" '
		BEGIN { while ((getline c < outs) > 0) ch[++n] = c }
		/^[[:space:]]*nchnls[[:space:]]*=/ { print "nchnls = " count; next }
		/<\/CsInstruments>/ {
			print "instr QuorbelWavOut"
			for (i = 1; i <= n; i++) {
				printf "  a%d chnget \"%s\"\n", i, ch[i]
				printf "  outch %d, a%d\n", i, i
			}
			print "endin"
		}
		/<\/CsScore>/ { print "i \"QuorbelWavOut\" 0 " seconds }
		{ print }' "$1" >"$out"
	echo "$out"
}

# The description's knob, switch and menu values as orchestra-space chnset
# lines. Csound alone has no host to set them, and an orchestra whose
# channels stay at 0 may do far less (the Voice's sequencer does not run).
knobValues() {
	awk '/<Quorbel>/ { d = 1; next } /<\/Quorbel>/ { d = 0 }
		d && $1 ~ /^(rslider|checkbox|combobox|button)$/ {
			ch = ""; v = "0"
			if (match($0, /channel\("[^"]*"\)/)) ch = substr($0, RSTART + 9, RLENGTH - 11)
			if (match($0, /value\([^)]*\)/)) v = substr($0, RSTART + 6, RLENGTH - 7)
			if (ch != "") printf "chnset %s, \"%s\"\n", v, ch
		}' "$1"
}

# A copy of $1 whose orchestra sets those values itself, right after 0dbfs.
withKnobs() {
	out="${1%.csd}-knobs.csd"
	knobValues "$1" >"$work/knobs.orc"
	awk -v f="$work/knobs.orc" '{ print }
		!done && /^[[:space:]]*0dbfs[[:space:]]*=/ { while ((getline l < f) > 0) print l; done = 1 }' "$1" >"$out"
	echo "$out"
}

# One of the three commands on file $1 (the run with options $2): q, the
# run; w, Csound writing the WAV (from the copy $3); n, Csound writing
# nothing.
command3() {
	case "$4" in
	q) measure "$quorbel" run "$1" $2 --out "$work/q.wav" ;;
	w) measure csound -o "$work/c.wav" -W -f "$3" ;;
	n) measure csound -n "$1" ;;
	esac
}

# Runs the three commands $runs times, which goes first rotating; prints the
# median ratios run/WAV-writing Csound, run/Csound writing nothing and
# WAV-writing Csound/Csound writing nothing, the median times in ms and the
# median peak memories in MiB of the three, in that order.
trio() {
	file="$1"
	options="$2"
	writing="$3"
	for f in rw rn wn q w n; do : >"$work/$f"; done
	i=0
	while [ "$i" -lt "$runs" ]; do
		case $((i % 3)) in
		0) order="q w n" ;;
		1) order="w n q" ;;
		*) order="n q w" ;;
		esac
		for c in $order; do
			command3 "$file" "$options" "$writing" "$c" >"$work/$c.last"
		done
		q=$(cat "$work/q.last")
		w=$(cat "$work/w.last")
		n=$(cat "$work/n.last")
		echo "$q" >>"$work/q"
		echo "$w" >>"$work/w"
		echo "$n" >>"$work/n"
		awk -v q="${q% *}" -v w="${w% *}" 'BEGIN { print q / w }' >>"$work/rw"
		awk -v q="${q% *}" -v n="${n% *}" 'BEGIN { print q / n }' >>"$work/rn"
		awk -v w="${w% *}" -v n="${n% *}" 'BEGIN { print w / n }' >>"$work/wn"
		i=$((i + 1))
	done
	for f in rw rn wn; do median <"$work/$f"; done | tr '\n' ' '
	for f in q w n; do cut -d' ' -f1 "$work/$f" | median | awk '{ printf "%.1f ", $1 / 1e6 }'; done
	for f in q w n; do cut -d' ' -f2 "$work/$f" | median | awk '{ printf "%.1f ", $1 / 1024 }'; done
	echo
}

# Stops the bench when the run's WAV and Csound's differ in sample format,
# channels or rate, or in length by more than the control period Csound
# rounds its end to ($2 samples).
sameFormat() {
	set -- "$1" "$2" $(wavFormat "$work/q.wav") $(wavFormat "$work/c.wav")
	if [ "$3 $4 $5 $6" != "$8 $9 ${10} ${11}" ] || [ $((${12} - $7)) -gt "$2" ] || [ $(($7 - ${12})) -gt "$2" ]; then
		echo "$1: the run's WAV (format $3, $4 channel(s), $5 Hz, $6 bits, $7 frames) and Csound's" \
			"(format $8, $9 channel(s), ${10} Hz, ${11} bits, ${12} frames) differ: the comparison would not be fair" >&2
		exit 1
	fi
	echo "$4 channel(s) of $6-bit float at $5 Hz, $7 and ${12} frames"
}

row() {
	# name case rw rn wn qms wms nms qmb wmb nmb goal
	printf '%-6s %-8s %7.3f %7.3f %7.3f %10s %10s %10s %8s %8s %8s  %s\n' "$@"
}

echo "quorbel run F --seconds $seconds --out x.wav against Csound alone, whole processes, $runs runs each, order rotating:"
echo "  wav: csound -o c.wav -W -f F', the same WAV (the baseline of the goals)"
echo "  -n:  csound -n F, writing nothing (the floor: wav/-n is what writing the file costs Csound itself)"
echo "ratios: medians of the runs' time ratios; memory: median peak resident size"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo
printf '%-6s %-8s %7s %7s %7s %10s %10s %10s %8s %8s %8s  %s\n' file case "x wav" "x -n" floor "quorbel ms" \
	"wav ms" "-n ms" "q MB" "wav MB" "-n MB" "goal (x wav)"
for entry in Voice:examples/Voice/Voice.csd:1.03 Echo:examples/Echo/Echo.csd:1.15 \
	Heavy:bench/instruments/Heavy.csd:1.02 Empty:bench/instruments/Empty.csd:1.30; do
	name="${entry%%:*}"
	rest="${entry#*:}"
	src="${rest%%:*}"
	goal="${rest#*:}"
	rate=$(sed -n 's/^[[:space:]]*sr[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$src" | head -n 1)
	[ "$rate" = 44100 ] || { echo "$src: sr must be 44100, the run's rate, for csound to match it" >&2; exit 2; }
	ksmps=$(sed -n 's/^[[:space:]]*ksmps[[:space:]]*=[[:space:]]*\([0-9]*\).*/\1/p' "$src" | head -n 1)

	long=$(limited "$src" "$seconds" long)
	figures=$(trio "$long" "--seconds $seconds" "$(writingCopy "$long" "$seconds")")
	set -- $figures
	format=$(sameFormat "$name" "$ksmps")
	row "$name" "${seconds}s" "$@" "$(verdict "$1" "$goal")"
	more=$(awk -v a="$7" -v b="$8" 'BEGIN { printf "%.1f", a - b }')
	# The same with the knobs' values in the orchestra, so that Csound alone
	# does the work the rack does.
	knobs=$(withKnobs "$long")
	figures=$(trio "$knobs" "--seconds $seconds" "$(writingCopy "$knobs" "$seconds")")
	set -- $figures
	row "$name" knobs "$@" "$(verdict "$1" "$goal")"
	echo "       memory: $more MB more than Csound writing the WAV; goal: within 10 MB," \
		"$(awk -v m="$more" 'BEGIN { print (m <= 10 ? "met" : "missed") }')"
	echo "       the two WAVs: $format"

	# The start-up: two control periods and a sample, the first the run's
	# module gives out (Rack's one period of latency) and the periods its
	# check reads as the run plays them; Csound's score ends after as long.
	first=$((2 * ksmps + 1))
	period=$(awk -v n="$first" -v r="$rate" 'BEGIN { printf "%.9f", n / r }')
	short=$(limited "$src" "$period" short)
	shortWriting=$(writingCopy "$short" "$period")
	figures=$(trio "$short" "--samples $first" "$shortWriting")
	set -- $figures
	row "$name" start-up "$@" "$(verdict "$1" 1.05)"
	# Without the check a run makes before it starts: how much of the
	# start-up is the check's.
	figures=$(trio "$short" "--no-check --samples $first" "$shortWriting")
	set -- $figures
	row "$name" no-check "$@" "(the check's share)"
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
