#!/usr/bin/env bash
# Measures what the window costs: whole-process processor time of retrace (all its threads) while
# it plays in a window on a virtual X screen (Xvfb, 1280 x 1024, software OpenGL), as a percentage
# of one core. Four cases: playing at --scale 1, at the default size (the largest whole scale
# within 90 % of the screen: 1 here) and at --scale 2, and waiting on the set-up screen. Prints the figures; it passes or fails on nothing but the runs themselves.
#
#   scripts/measure-window-cpu.sh [RETRACE [ARGS...]]
#
# RETRACE defaults to build/release/host/retrace; ARGS go to every run (e.g. --data DIR, with an
# absolute DIR: retrace runs in a scratch folder).
# Environment: SECONDS_MEASURED (default 30), RUNS (default 1; figures are then min / median).
set -euo pipefail
cd "$(dirname "$0")/.."

retrace=$(realpath "${1:-build/release/host/retrace}")
shift || true
extra=("$@")
measured=${SECONDS_MEASURED:-30}
runs=${RUNS:-1}
settle=2  # seconds after the show starts playing before measuring

for tool in Xvfb xdotool; do
  command -v "${tool}" >/dev/null || { echo "measure-window-cpu: ${tool} is not installed" >&2; exit 1; }
done
[ -x "${retrace}" ] || { echo "measure-window-cpu: no program at ${retrace}" >&2; exit 1; }

display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":${n}"; break; fi
done
[ -n "${display}" ] || { echo "measure-window-cpu: no free X display number" >&2; exit 1; }

Xvfb "${display}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# retrace runs in a scratch folder: were the display lost, it would record there instead.
scratch=$(mktemp -d)
cleanup() {
  kill "${xvfb}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "${scratch}"
}
trap cleanup EXIT
ready=""
for _ in $(seq 300); do
  DISPLAY=${display} xdotool getdisplaygeometry >/dev/null 2>&1 && { ready=yes; break; }
  sleep 0.1
done
[ -n "${ready}" ] || { echo "measure-window-cpu: Xvfb did not start on ${display}" >&2; exit 1; }

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of a process, all threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One measurement: starts retrace with the given arguments, presses Enter on the set-up screen
# when `press` is yes, and prints the percentage of one core used over the measured stretch.
measure_once() {
  local press=$1
  shift
  (cd "${scratch}" && DISPLAY=${display} SDL_AUDIODRIVER=dummy exec "${retrace}" "${extra[@]}" "$@" >/dev/null 2>&1) &
  local player=$!
  local window=""
  for _ in $(seq 300); do
    window=$(DISPLAY=${display} xdotool search --all --pid "${player}" --name '^RETRACE' 2>/dev/null | head -n1 || true)
    [ -n "${window}" ] && break
    sleep 0.1
  done
  if [ -z "${window}" ]; then
    kill "${player}" 2>/dev/null || true
    echo "measure-window-cpu: the window never appeared" >&2
    exit 1
  fi
  sleep 3  # the set-up screen fades in
  if [ "${press}" = yes ]; then DISPLAY=${display} xdotool key --window "${window}" Return 2>/dev/null; fi
  sleep "${settle}"
  local start end
  start=$(cpu_ticks "${player}")
  sleep "${measured}"
  end=$(cpu_ticks "${player}")
  kill "${player}" 2>/dev/null || true
  wait "${player}" 2>/dev/null || true
  awk -v t="$((end - start))" -v hz="${ticks_per_second}" -v s="${measured}" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# Prints "min / median" of `runs` measurements (just the one figure for a single run).
summary() {
  local label=$1 press=$2
  shift 2
  local figures=()
  for _ in $(seq "${runs}"); do figures+=("$(measure_once "${press}" "$@")"); done
  printf '%s\n' "${figures[@]}" | sort -n | awk -v label="${label}" '
    { v[NR] = $1 }
    END {
      if (NR == 1) { printf "%-28s %5.1f %% of one core\n", label, v[1]; exit }
      printf "%-28s min %5.1f %%  median %5.1f %% of one core (%d runs)\n", label, v[1], v[int((NR + 1) / 2)], NR
    }'
}

echo "retrace: ${retrace}; Xvfb 1280x1024, ${measured} s measured per run"
summary "playing, --scale 1:" yes --scale 1
summary "playing, default size:" yes
summary "playing, --scale 2:" yes --scale 2
summary "set-up screen, waiting:" no
