#!/usr/bin/env bash
# Checks a built zeltra library.
#   check_library.sh exports <linux|windows> <readelf|objdump> <library> <header>...
#     the exported symbols are exactly the functions and objects declared
#     with ZELTRA_API in the headers: nothing missing, nothing extra.
#   check_library.sh dependencies <linux|windows> <readelf|objdump> <library>
#     the library needs the C runtime alone.
#   check_library.sh writable linux readelf <library>
#     the library's writable data holds no state of its own (see below).
#   check_library.sh stack-moves windows <objdump> <library>
#     no aligned 32-byte move (vmovdqa, vmovaps, vmovapd of a ymm register)
#     has an address relative to the stack or frame pointer: MinGW GCC
#     cannot align the stack for 256-bit spills, and such a move faults on
#     real Windows (source/zeltra-cpu.h).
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
    grep -h 'ZELTRA_API' "$@" | grep -v '^\s*#' |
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
    echo "needs:" $needed
    bad=$(printf '%s\n' $needed | grep -viE "$allowed" || true)
    [[ -z $bad ]] || { echo "unexpected dependencies:" $bad; exit 1; }
    ;;
writable)
    # Every object in .data and .bss: canvases on distinct threads share no
    # mutable state, so the only ones allowed are the toolchain's (the
    # processor table libgcc fills when the library is loaded, the
    # run-once flags of the start-up code), the cached processor-feature
    # test (an atomic, and the same value whoever writes it) and two
    # tables of the PNG encoder that it declares writable but only reads.
    [[ $kind == linux ]] || { echo "skipped: ELF only"; exit 77; }
    sections=$("$tool" -SW "$lib" | sed -n -E 's/^ *\[ *([0-9]+)\] (\.data|\.bss) .*/\1/p')
    objects=$("$tool" -sW "$lib" |
        awk -v s=" $(echo $sections) " '$4 == "OBJECT" && index(s, " " $7 " ") { print $8 }' | sort -u)
    allowed='^(completed\.[0-9]+|__dso_handle|__TMC_END__|__cpu_model|__cpu_features2|.*avx2.*|.*stbiw__encode_png_line.*(mapping|firstmap))$'
    bad=$(printf '%s\n' $objects | grep -vE "$allowed" || true)
    [[ -z $bad ]] || { echo "mutable global data:"; echo "$bad"; exit 1; }
    echo "writable data:" $objects
    ;;
stack-moves)
    # AT&T syntax: an operand such as 0x20(%rsp) or -0x40(%ebp,%eax,1).
    moves=$("$tool" -d --no-show-raw-insn "$lib" |
        grep -E '\svmov(dqa|aps|apd)[0-9]*\s.*%ymm' | grep -E '\(%[re](sp|bp)[,)]' || true)
    if [[ -n $moves ]]; then
        echo "aligned 32-byte moves relative to the stack:"
        echo "$moves" | head -n 20
        exit 1
    fi
    echo "no aligned 32-byte move relative to the stack"
    ;;
*)
    echo "unknown mode $mode" >&2; exit 2 ;;
esac
