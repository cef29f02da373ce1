#!/usr/bin/env bash
# retrace --part N against a whole headless run: the trace from the part on is the whole run's
# tail, the WAV's samples are the tail of the whole run's, and a screenshot is the same file.
set -euo pipefail
retrace=$1
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
cd "${work}"

fail() { echo "FAIL: $*" >&2; exit 1; }

"${retrace}" --headless --trace whole.csv --wav whole.wav --screenshot 5000:whole-5000.png >/dev/null
"${retrace}" --headless --part 7 --trace part.csv --wav part.wav --screenshot 5000:part-5000.png >/dev/null

# The trace starts at part 7's first frame with the show's numbering and runs to the same end.
first=$(sed -n 2p part.csv)
[ "${first##*,}" = 7 ] || fail "the trace does not start in part 7: ${first}"
expected_first=$(awk -F, 'NR > 1 && $5 == 7 { print; exit }' whole.csv)
[ "${first}" = "${expected_first}" ] || fail "part 7 starts at '${first}', the whole run at '${expected_first}'"
rows=$(($(wc -l < part.csv) - 1))
cmp -s <(tail -n "${rows}" whole.csv) <(tail -n +2 part.csv) || fail "the trace differs from the whole run's tail"

# Both files have the same 44-byte header layout; the samples are the whole run's last ones.
samples=$(($(stat -c %s part.wav) - 44))
[ "${samples}" -gt 0 ] || fail "no sound in part.wav"
[ "${samples}" -lt "$(($(stat -c %s whole.wav) - 44))" ] || fail "part.wav is not shorter than the whole run's"
cmp -s <(tail -c "${samples}" whole.wav) <(tail -c "${samples}" part.wav) || fail "the sound differs from the whole run's tail"

cmp -s whole-5000.png part-5000.png || fail "frame 5000 differs"

# Nothing of a part the show never reaches is written, and the run says so.
if "${retrace}" --headless --part 12 --keys Enter@200,Escape@400 --trace never.csv 2>err.txt; then
  fail "a part never reached ends with exit 0"
fi
grep -q "ended before part 12 began" err.txt || fail "no message for a part never reached: $(cat err.txt)"
echo "part 7 equals the whole run from frame ${first%%,*} on"
