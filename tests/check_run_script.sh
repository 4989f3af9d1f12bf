#!/usr/bin/env bash
# How ./run.sh test counts a suite it cannot build.  A copy of run.sh runs
# in a scratch folder against stand-ins for cmake, ctest, dpkg-query, the
# compilers and wine, with nothing else on PATH but basic tools:
#   - a suite that fails to build fails the run, in CI or not;
#   - a suite whose toolchain is missing is skipped on a developer's
#     machine and fails the run in CI.
#   check_run_script.sh <run.sh>
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tools" "$work/stubs" "$work/tree"
cp "$script" "$work/tree/run.sh"
for tool in bash env grep sed awk tail head cat ls wc mkdir rm touch find sort tr dirname id nproc mktemp cut; do
    ln -s "$(command -v "$tool")" "$work/tools/$tool"
done
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$work/stubs/$1"; chmod +x "$work/stubs/$1"; }
# cmake --build --preset $FAIL_BUILD fails; everything else succeeds.
stub cmake 'if [ "$1" = --preset ]; then mkdir -p "build/$2"; fi
if [ "$1" = --build ] && [ -n "${FAIL_BUILD:-}" ] && [ "$3" = "$FAIL_BUILD" ]; then echo "error: it broke"; exit 1; fi'
stub ctest 'echo "100% tests passed, 0 tests failed out of 1"'
stub dpkg-query 'echo "install ok installed"'
compilers="gcc g++ clang clang++ wine wineserver x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix
           i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix"
for tool in $compilers; do stub "$tool" 'exit 0'; done

failures=0
# expect <exit status: zero|nonzero> <line the summary must hold> <env>...
expect() {
    local want=$1 line=$2 out rc
    shift 2
    out=$(cd "$work/tree" && env -i PATH="$work/stubs:$work/tools" HOME="$work" FUZZ_SMOKE_SECONDS=1 "$@" \
          bash ./run.sh test 2>&1)
    rc=$?
    if [[ $want == zero && $rc -ne 0 || $want == nonzero && $rc -eq 0 ]] || ! grep -qxF -- "$line" <<<"$out"; then
        echo "FAIL ($*): wanted a $want exit status and the line '$line'; got $rc:"
        tail -n 12 <<<"$out"
        failures=$((failures + 1))
    fi
}

expect zero "windows-x64: 1 passed, 0 failed"
expect nonzero "windows-x64: BUILD FAILED" FAIL_BUILD=windows-x64
expect nonzero "windows-x64: BUILD FAILED" FAIL_BUILD=windows-x64 CI=true
rm "$work/stubs/x86_64-w64-mingw32-g++-posix"
expect zero "windows-x64: SKIPPED (no x86_64-w64-mingw32-g++-posix) !!!"
expect nonzero "windows-x64: FAILED (no x86_64-w64-mingw32-g++-posix)" CI=true

((failures == 0)) && echo "run.sh counts build failures and missing toolchains as it should"
((failures == 0))
