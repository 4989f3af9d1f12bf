#!/usr/bin/env bash
# The reference comparison of zeltra-svg: every SVG of Adwaita's scalable
# (symbolic) set and a fixed, seeded sample of 2,000 Papirus files, drawn at
# 64 and 256 px by the reference renderer (rsvg-convert, used as a black
# box) and by zeltra-svg; see bench/svg_reference.cpp for the pass rule.
#   bench/svg_reference.sh BUILD_BIN_DIR [OUT_DIR]
# Writes OUT_DIR/sample.txt, OUT_DIR/ref-SIZE/*.png, OUT_DIR/result-SIZE.tsv
# and OUT_DIR/report.txt (the failures with score, features and note).
set -euo pipefail
bin=$1 out=${2:-build/svg-reference}
mkdir -p "$out"
sample=$out/sample.txt
{
    find /usr/share/icons/Adwaita/scalable /usr/share/icons/Adwaita/scalable-up-to-32 -name '*.svg' -type f | LC_ALL=C sort
    # 2,000 distinct Papirus files (links excluded), the same every run:
    # sorted, then shuffled by a stream of bytes fixed by its seed.
    find /usr/share/icons/Papirus -name '*.svg' -type f | LC_ALL=C sort |
        shuf -n 2000 --random-source=<(openssl enc -aes-256-ctr -pass pass:zeltra-svg-18 -nosalt </dev/zero 2>/dev/null) |
        LC_ALL=C sort
} >"$sample"
echo "sample: $(wc -l <"$sample") files ($(grep -c /Adwaita/ "$sample") Adwaita, $(grep -c /Papirus/ "$sample") Papirus)"
for size in 64 256; do
    refs=$out/ref-$size
    mkdir -p "$refs"
    # The reference pictures, made once (line n of the sample is n.png).
    awk '{ print NR "\t" $0 }' "$sample" |
        while IFS=$'\t' read -r n file; do
            [[ -s $refs/$n.png ]] || printf '%s\t%s\n' "$n" "$file"
        done |
        xargs -P "$(nproc)" -d '\n' -n 1 bash -c 'IFS=$'"'\t'"' read -r n f <<<"$1"; rsvg-convert -w '"$size"' -h '"$size"' "$f" -o '"$refs"'/$n.png 2>/dev/null || rm -f '"$refs"'/$n.png' _
    "$bin/svg_reference" "$sample" "$size" "$refs" "$out/result-$size.tsv"
done
{
    for size in 64 256; do
        awk -F'\t' -v s="$size" '{ n++; if ($3 == "pass") p++ } END { printf "%s px: %d of %d pass (%.2f%%)\n", s, p, n, 100 * p / n }' "$out/result-$size.tsv"
    done
    for size in 64 256; do
        echo
        echo "failures at $size px (file, % of pixels differing, features, note):"
        awk -F'\t' '$3 == "FAIL" { print "  " $1 "\t" $2 "\t" $4 "\t" $5 }' "$out/result-$size.tsv"
    done
} >"$out/report.txt"
head -n 2 "$out/report.txt"
