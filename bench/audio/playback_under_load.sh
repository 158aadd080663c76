#!/usr/bin/env bash
# Answer and melody playback after a seek, under CPU load: runs the seek
# cases of tst_audio_mediaplayer RUNS times (default 100) while BUSY busy
# loops (default: one per CPU, plus one) keep every core loaded, and prints
# how many runs of each case failed. On demand, from the build folder:
#   ../scripts/with-test-env ../bench/audio/playback_under_load.sh [RUNS] [BUSY] [CASE...]
# CASE is a test function with its data tag, e.g. "seekAndPlayRepeated:wav (answer)".
set -uo pipefail
runs=${1:-100}
busy=${2:-$(( $(nproc) + 1 ))}
test_bin=tests/station/audio/tst_audio_mediaplayer
[ -x "$test_bin" ] || { echo "build $test_bin first (run from the build folder)" >&2; exit 2; }

loops=()
stop_loops() { for p in "${loops[@]}"; do kill "$p" 2>/dev/null; done; }
trap stop_loops EXIT INT TERM
for _ in $(seq 1 "$busy"); do
  ( while :; do :; done ) &
  loops+=($!)
done

cases=("${@:3}")
if [ ${#cases[@]} -eq 0 ]; then
  cases=("seekAndPlayRepeated:wav (answer)" "seekAndPlayRepeated:mp3 (melody)"
         "positionFollowsPlayback:wav (answer)" "positionFollowsPlayback:mp3 (melody)")
fi
declare -A failed
for c in "${cases[@]}"; do failed[$c]=0; done
log=$(mktemp)
for i in $(seq 1 "$runs"); do
  for c in "${cases[@]}"; do
    if ! "$test_bin" "$c" >"$log" 2>&1; then
      failed[$c]=$(( ${failed[$c]} + 1 ))
      echo "run $i: $c failed:" >&2
      grep -a -E "FAIL!|Loc:|no progress" "$log" | head -4 >&2
    fi
  done
done
rm -f "$log"
echo "busy loops: $busy, runs: $runs"
for c in "${cases[@]}"; do
  printf '%-40s %d of %d failed\n' "$c" "${failed[$c]}" "$runs"
done
