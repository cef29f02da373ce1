#!/usr/bin/env bash
# The window's keys on a virtual X screen (Xvfb), driven by xdotool: pause and step, a screenshot
# that equals the headless frame and never overwrites, the sound level, skipping to the next part,
# the running part again from its start, the keys list, and quitting at once.
# Exits 77 (skipped) without Xvfb, xdotool or xwd.
set -euo pipefail
retrace=$1
for tool in Xvfb xdotool xwd; do command -v "${tool}" >/dev/null || { echo "no ${tool}: skipped"; exit 77; }; done

work=$(mktemp -d)
display=""
for n in $(seq 130 160); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":${n}"; break; fi
done
Xvfb "${display}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
player=""
trap '[ -n "${player}" ] && kill "${player}" 2>/dev/null; kill "${xvfb}" 2>/dev/null; rm -rf "${work}"' EXIT
export DISPLAY=${display}
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
cd "${work}"

fail() {
  echo "FAIL: $*" >&2
  echo "--- retrace's messages:" >&2
  cat err.txt >&2 || true
  exit 1
}
title() { xdotool getwindowname "${window}" 2>/dev/null || true; }
# Waits up to 30 s for the title to match a pattern.
await_title() {
  for _ in $(seq 300); do
    [[ "$(title)" =~ $1 ]] && return 0
    sleep 0.1
  done
  fail "the title is '$(title)', waited for '$1'"
}
key() { xdotool key --window "${window}" "$@" 2>/dev/null; }
# The frame number of the newest saved picture, from the message.
await_saved() {
  for _ in $(seq 100); do
    [ "$(grep -c ' saved to ' err.txt)" -ge "$1" ] && { grep ' saved to ' err.txt | sed -n "$1p" | awk '{ print $3 }'; return; }
    sleep 0.1
  done
  fail "picture $1 was never saved"
}

echo keep > retrace-0001.png  # the screenshot must take another name
SDL_AUDIODRIVER=dummy "${retrace}" --part 2 --volume 50 > out.txt 2> err.txt &
player=$!
for _ in $(seq 300); do
  window=$(xdotool search --all --pid "${player}" --name '^RETRACE' 2>/dev/null | head -n1 || true)
  [ -n "${window}" ] && break
  sleep 0.1
done
[ -n "${window}" ] || fail "no window"
await_title 'RETRACE - particle tunnel$'

key space
await_title 'particle tunnel - paused$'
key F12
shot=$(await_saved 1)
key period
sleep 0.5
key F12
stepped=$(await_saved 2)
[ "${stepped}" -eq $((shot + 1)) ] || fail "a step went from frame ${shot} to ${stepped}"
[ "$(cat retrace-0001.png)" = keep ] || fail "an existing file was overwritten"
[ -s retrace-0002.png ] && [ -s retrace-0003.png ] || fail "the screenshots are not retrace-0002.png and retrace-0003.png"

key plus
await_title 'paused - volume 60 %$'
key space
await_title 'RETRACE - particle tunnel - volume 60 %$'

key Next
await_title 'RETRACE - 400-line picture'
# Home while paused: the part's first frame shows at once and the window stays paused.
key space
await_title '400-line picture - paused$'
key Home
sleep 1  # the paused window looks at its keys a few times a second
await_title '^RETRACE - 400-line picture - paused$'
key F12
restarted=$(await_saved 3)
part3=$("${retrace}" --headless --part 3 --frames 1 --trace part3.csv >/dev/null && sed -n 2p part3.csv | cut -d, -f1)
[ "${restarted}" -eq "${part3}" ] || fail "after Home the picture is frame ${restarted}; part 3 begins at ${part3}"

# F1 lays the list over the paused picture and takes it away again.
xwd -id "${window}" -out before.xwd
key F1
sleep 0.5
xwd -id "${window}" -out list.xwd
key F1
sleep 0.5
xwd -id "${window}" -out after.xwd
cmp -s before.xwd list.xwd && fail "F1 shows no list of keys"
cmp -s before.xwd after.xwd || fail "F1 again does not take the list away"
key space

key q
for _ in $(seq 100); do kill -0 "${player}" 2>/dev/null || break; sleep 0.1; done
kill -0 "${player}" 2>/dev/null && fail "Q did not end the program"
wait "${player}" || fail "Q ended the program with exit code $?"
player=""

# The screenshots equal the headless run's frames, byte for byte.
"${retrace}" --headless --screenshot "${shot}:a.png" --screenshot "${stepped}:b.png" --screenshot "${restarted}:c.png" >/dev/null
cmp -s a.png retrace-0002.png || fail "the screenshot of frame ${shot} differs from the headless frame"
cmp -s b.png retrace-0003.png || fail "the screenshot of frame ${stepped} differs from the headless frame"
cmp -s c.png retrace-0004.png || fail "the screenshot of frame ${restarted} differs from the headless frame"
echo "keys work; screenshots of frames ${shot}, ${stepped} and ${restarted} equal the headless frames"
