#!/usr/bin/env bash
# Measures the Monitor Results window at full scale: makes a log of a week, a month and a
# year of five receivers and a 30-day spot archive at 20,000 beacon spots an hour (in a
# folder outside the repository, made once and kept for the next run), then opens the
# window over each and prints what bench_monitor_results measures, one table per file.
# Usage: scripts/measure_monitor_results.sh [folder, default /tmp/halvion-scale] [cap in s, default 120]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-/tmp/halvion-scale}
cap=${2:-120}
end_ms=1800000000000 # 2027-01-15 08:00 UTC: the logs end, and the window opens, then
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target make_monitor_logs bench_monitor_results >/dev/null
mkdir -p "$folder"
make_log() { # name, arguments
    local name=$1
    shift
    [[ -f "$folder/$name.sqlite" ]] || build/bench/make_monitor_logs --end-ms "$end_ms" "$@" "$folder/$name.sqlite"
}
make_log week --days 7 --seed 11
make_log month --days 30 --seed 12
make_log year --days 365 --seed 13
make_log spots --spot-days 30 --spots-per-hour 20000 --seed 14
for name in week month year spots; do
    echo "== $name"
    extra=()
    [[ $name == spots ]] && extra=(--spots)
    # The window's own measurements append to the log: each run measures a copy.
    cp "$folder/$name.sqlite" "$folder/run.sqlite"
    rm -f "$folder/run.sqlite-wal" "$folder/run.sqlite-shm"
    # The copy's pages are written out now, not by the first sync the program's log asks
    # for: that waited up to 0.6 s for a 1.5-GB copy and was counted as opening the log.
    sync
    QT_QPA_PLATFORM=offscreen build/bench/bench_monitor_results --now "$end_ms" --cap "$cap" "${extra[@]}" \
        "$folder/run.sqlite" 2>/dev/null || true
done
rm -f "$folder/run.sqlite" "$folder/run.sqlite-wal" "$folder/run.sqlite-shm"
