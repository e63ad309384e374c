#!/usr/bin/env bash
# How well sound inputs date their samples, run after run: each run starts a PulseAudio
# server of its own (in a temporary folder) with a pipe source and the README's null sink
# "Beacons", writes 100-ms tone bursts that begin on every whole second of the PC clock
# into the pipe (50 ms at a time once the block's time has passed), and lets
# build/bench/measure_input_timing listen to the pipe source and to "Monitor of Beacons"
# (it plays bursts to the sink itself, with the sink's word on when each was played).
# Prints, per run and source, the median offset of the bursts' starts as dated against
# when they were played, their spread, and at the end the medians side by side.
# Usage: scripts/measure_input_timing.sh [RUNS, default 5 [SECONDS per run, default 40]]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
seconds=${2:-40}
rate=8000
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target measure_input_timing >/dev/null

source scripts/sound_server.sh
work=$(mktemp -d)
server=""
feeder=""
cleanup() {
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    feeder=""
    server=""
}
trap 'cleanup; rm -rf "$work"' EXIT

summary="$work/summary.txt"
: >"$summary"
for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/run" && mkdir -p "$work/run"
    dir=$work/run
    cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-pipe-source source_name=halvion_pipe file=$dir/pipe.fifo format=s16le rate=$rate channels=1
load-module module-null-sink sink_name=beacons sink_properties=device.description=Beacons
PA
    sound_server_start "$dir" "$dir/pipe.fifo"

    python3 - "$dir/pipe.fifo" "$rate" <<'PY' &
import math, os, struct, sys, time
fifo, rate = sys.argv[1], int(sys.argv[2])
fd = os.open(fifo, os.O_WRONLY)
block = rate // 20
t0 = time.time()
k = 0
while True:
    due = t0 + (k + block) / rate
    delay = due - time.time()
    if delay > 0:
        time.sleep(delay)
    samples = []
    for i in range(k, k + block):
        t = t0 + i / rate
        phase = t - math.floor(t)
        samples.append(int(16384 * math.sin(2 * math.pi * 1000 * phase)) if phase < 0.1 else 0)
    data = struct.pack(f"<{block}h", *samples)
    os.write(fd, data)
    k += block
PY
    feeder=$!
    sleep 1
    out="$dir/out.txt"
    build/bench/measure_input_timing "$seconds" halvion_pipe beacons.monitor >"$out" 2>"$dir/err.txt" || true
    grep -v -e XDG_RUNTIME_DIR "$dir/err.txt" | head -5 || true
    echo "run $run:"
    grep '^summary' "$out" | sed 's/^summary /  /'
    pipe=$(awk '$1 == "summary" && $2 == "halvion_pipe:" { print $4 }' "$out")
    mon=$(awk '$1 == "summary" && $2 == "beacons.monitor:" { print $4 }' "$out")
    echo "$run ${pipe:-?} ${mon:-?}" >>"$summary"
    cleanup
done
echo
echo "median offset of the bursts' starts (ms), per run"
echo "run  pipe source  Monitor of Beacons"
awk '{ printf "%3d  %11s  %18s\n", $1, $2, $3 }' "$summary"
