#!/usr/bin/env bash
# Checks a built zeltra library.
#   check_library.sh exports <linux|windows> <readelf|objdump> <library> <header>...
#     the exported symbols are exactly the functions and objects declared
#     with ZELTRA_API (ZELTRA_SVG_API) in the headers: nothing missing,
#     nothing extra.
#   check_library.sh dependencies <linux|windows> <readelf|objdump> <library> [library...]
#     the library needs the C runtime alone (and the libraries named after
#     it: the SVG companion needs the core).
set -euo pipefail
mode=$1 kind=$2 tool=$3 lib=$4
shift 4
command -v "$tool" >/dev/null || { echo "skipped: $tool not found"; exit 77; }

exported() {
    if [[ $kind == linux ]]; then
        "$tool" --dyn-syms -W "$lib" |
            awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") && ($4 == "FUNC" || $4 == "OBJECT") { sub(/@.*/, "", $8); print $8 }'
    else
        "$tool" -p "$lib" |
            awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^[ \t]*\[ *[0-9]+\]/ { print $NF; next } on && NF == 0 { on = 0 }'
    fi | sort -u
}

declared() {
    # The name on each ZELTRA_API line: the identifier before "(" for a
    # function, the last identifier before ";" for an object.
    grep -hE 'ZELTRA_(SVG_)?API' "$@" | grep -v '^\s*#' |
        sed -E -e 's/\(.*//' -e 's/;.*//' -e 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\s*$/\1/' | sort -u
}

case $mode in
exports)
    missing=$(comm -23 <(declared "$@") <(exported))
    extra=$(comm -13 <(declared "$@") <(exported))
    count=$(declared "$@" | wc -l)
    [[ -z $missing ]] || { echo "declared but not exported:"; echo "$missing"; }
    [[ -z $extra ]] || { echo "exported but not declared:"; echo "$extra"; }
    [[ -z $missing && -z $extra ]] || exit 1
    echo "exports match the headers ($count names)"
    ;;
dependencies)
    if [[ $kind == linux ]]; then
        needed=$("$tool" -d "$lib" | sed -n -E 's/.*\(NEEDED\).*\[(.*)\].*/\1/p')
        allowed='^(libc\.so\.6|libm\.so\.6|ld-linux.*\.so\.[0-9]+)$'
    else
        needed=$("$tool" -p "$lib" | sed -n -E 's/^\s*DLL Name: (.*)$/\1/p')
        allowed='^(KERNEL32\.dll|msvcrt\.dll)$'
    fi
    for extra in "$@"; do
        allowed="${allowed%)\$}|${extra//./\\.})\$"
    done
    echo "needs:" $needed
    bad=$(printf '%s\n' $needed | grep -viE "$allowed" || true)
    [[ -z $bad ]] || { echo "unexpected dependencies:" $bad; exit 1; }
    ;;
*)
    echo "unknown mode $mode" >&2; exit 2 ;;
esac
