#!/usr/bin/env bash
# Drives the generated bash completion as bash does on Tab, in a folder of sample files.
#   completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1"
# Bash's default word breaks; the harness splits words at those of them that occur here.
COMP_WORDBREAKS=$' \t\n"\'@><=;|&(:'
splits='=:@'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir clips
touch show.mkv show.MKV.txt show.mp4 show.wav notes.txt shot.png "two words.mkv"

failures=0
# expect LINE REPLIES: the replies, sorted and joined by |, to Tab at the end of LINE; each replaces
# the text after the last word break (with an @ before it, which readline keeps in the word)
expect() {
    local line=$1 wanted=$2
    # Split as bash does at its word breaks.
    local -a words
    read -r -a words <<<"$(sed -e "s/\([$splits]\)/ \1 /g" <<<"$line")"
    [[ $line == *" " ]] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _retrace
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    if [[ $got != "$wanted" ]]; then
        echo "FAIL: '$line' completed to '$got', wanted '$wanted'"
        failures=$((failures + 1))
    fi
}

expect "retrace --rec" "--record|--record-scale"
expect "retrace --record " "clips|show.mkv|show.mp4|two words.mkv"
expect "retrace --record s" "show.mkv|show.mp4"
expect "retrace --record=s" "show.mkv|show.mp4"
expect "retrace --record=" "clips|show.mkv|show.mp4|two words.mkv"
expect "retrace --wav " "clips|show.wav"
expect "retrace --screenshot 100:" "clips|shot.png"
expect "retrace --screenshot 100:s" "shot.png"
expect "retrace --data " "clips"
expect "retrace --card-port 2" "210|220|230|240|250|260"
expect "retrace --keys E" "Enter@|Escape@"
expect "retrace --keys Enter@90,U" "@90,Up@"
expect "retrace --keys=Enter@90,Escape@100,D" "@100,Down@"
expect "retrace --keys=E" "Enter@|Escape@"
expect "retrace --keys Enter@9" ""
expect "retrace --frames " ""
expect "retrace --headless --fr" "--frames"

# Where = and @ do not break words (as some set-ups have it), a reply replaces the whole argument.
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'
splits=':'
expect "retrace --record=s" "--record=show.mkv|--record=show.mp4"
expect "retrace --keys Enter@90,U" "Enter@90,Up@"
expect "retrace --screenshot 100:s" "shot.png"

[[ $failures -eq 0 ]] && echo "completion: all cases pass"
exit $((failures > 0))
