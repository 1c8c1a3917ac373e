#!/usr/bin/env bash
# Start-up and idle-memory benchmark on a virtual X display, next to two baselines started
# the same way: a bare frameless Qt window of the same size, and the same window painting
# one line of text in the app's font.
#   bench/startup.sh [runs]     (BUILD_DIR=build/release reuses a Release build of your own)
# Prints, for the app and the baselines: median in-process time to the first painted frame,
# hyperfine's timing of the whole process (exec → first frame → exit), and the idle
# window's resident and private memory.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"

build_dir="${BUILD_DIR:-build/bench}"
script/forget-stale-moc "$build_dir"
if [ -z "${BUILD_DIR:-}" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLBAY_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)" --target quillbay bench_first_frame >/dev/null

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" RUNS="$runs" BUILD="$PWD/$build_dir"

xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  set -euo pipefail
  measure() {
    local label="$1"; shift
    for _ in $(seq "$RUNS"); do "$BUILD/bench/bench_first_frame" "$@"; done \
      | awk "{print \$2}" | sort -n \
      | awk -v label="$label" "{a[NR]=\$1} END {printf \"%s first frame (in process), median of %d: %.1f ms (min %.1f, max %.1f)\n\", label, NR, a[int((NR+1)/2)], a[1], a[NR]}"
    hyperfine --warmup 2 --runs "$RUNS" --style basic "$BUILD/bench/bench_first_frame $*" 2>/dev/null \
      | grep -E "Time|Range" | sed "s/^/$label whole process: /"
    "$BUILD/bench/bench_first_frame" --stay "$@" >/dev/null &
    local pid=$!
    sleep 3
    awk -v label="$label" "/^Rss:/ {rss=\$2} /^Private_Dirty:/ {dirty=\$2} /^Private_(Clean|Dirty):/ {priv+=\$2} END {printf \"%s idle window: resident %.1f MB, private %.1f MB, private dirty %.1f MB\n\", label, rss/1024, priv/1024, dirty/1024}" /proc/$pid/smaps_rollup
    kill $pid
  }
  measure app
  measure bare --bare
  measure bare-text --bare-text
'
