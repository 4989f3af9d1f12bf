#!/usr/bin/env bash
# The zeltra-svg converter: sizes, background, and its exit codes.
#   check_converter.sh <zeltra-svg> <test data folder> <output folder>
set -uo pipefail
tool=$1 data=$2 out=$3
fail=0
rm -f "$out"/conv-*.png
expect() { # expected status, then the command
    local want=$1
    shift
    "$@" >/dev/null 2>&1
    local got=$?
    [[ $got -eq $want ]] || { echo "exit $got, expected $want: $*"; fail=1; }
}
png_size() { # width x height from the PNG header
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
expect 0 "$tool" "$data/svg/viewports.svg" "$out/conv-a.png"
[[ $(png_size "$out/conv-a.png") == 64x32 ]] || { echo "own size: $(png_size "$out/conv-a.png")"; fail=1; }
expect 0 "$tool" "$data/svg/viewports.svg" "$out/conv-b.png" --width 32
[[ $(png_size "$out/conv-b.png") == 32x16 ]] || { echo "width only: $(png_size "$out/conv-b.png")"; fail=1; }
expect 0 "$tool" "$data/svg/shapes.svg" "$out/conv-c.png" --width 20 --height 10 --background '#fff'
[[ $(png_size "$out/conv-c.png") == 20x10 ]] || { echo "both: $(png_size "$out/conv-c.png")"; fail=1; }
expect 2 "$tool" "$data/svg/shapes.svg" "$out/conv-d.png" --background 'no-such-colour'
expect 2 "$tool" "$data/svg/shapes.svg" "$out/conv-d.png" --width 0
expect 2 "$tool" "$data/svg/shapes.svg"
expect 1 "$tool" "$data/svg/missing.svg" "$out/conv-d.png"
[[ ! -e $out/conv-d.png ]] || { echo "a failed run wrote a file"; fail=1; }
expect 1 "$tool" "$data/svg/shapes.svg" "$out/no-such-folder/conv-e.png"
[[ $fail -eq 0 ]] && echo "converter ok"
exit $fail
