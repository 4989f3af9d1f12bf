#!/usr/bin/env bash
# zeltra's one entry point.
#   ./run.sh demo    install what is missing, build, render the gallery into out/gallery/
#                    and sheets of installed icon themes drawn by zeltra-svg
#   ./run.sh test    install what is missing, build all four targets, run every suite
#                    (a suite that does not build fails; one whose toolchain is
#                    missing is skipped, and fails when CI=true)
#   ./run.sh build   install what is missing and build the four libraries
#   ./run.sh deps    install what is missing only
#   ./run.sh bench   build the benchmarks (build/bench) and run them: zeltra
#                    side by side with cairo and AGG ("--check" compares the
#                    pictures instead; other options go to bench/compare),
#                    then zeltra-svg against rsvg-convert's pictures and
#                    against librsvg's speed (bench/svg_reference.sh)
#   ./run.sh fuzz [harness] [seconds]
#                    build the libFuzzer harnesses (clang) and run one or all
#                    of them (font, raster, canvas, svg, image) for that long (default 60)
#   ./run.sh fuzz-coverage [harness]
#                    the line coverage of every source unit by each harness's
#                    corpus and regression inputs (clang source-based coverage)
set -uo pipefail
cd "$(dirname "$0")"

PRESETS=(linux-x64 linux-x86 windows-x64 windows-x86)
# The linux-x64 suite once more, built by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, and again with
# ThreadSanitizer (for the threads test above all).
SUITES=("${PRESETS[@]}" sanitize tsan)
# The Debian packages that the commands need (CI starts on a fresh machine
# as root): everything but bench, and bench, whose peers cairo and AGG are
# linked into the comparison program alone (librsvg into the SVG speed
# program alone, rsvg-convert and the icon themes for the SVG reference
# comparison).
PACKAGES=(build-essential g++ g++-multilib cmake ninja-build clang libclang-rt-dev
          mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          wine wine64 wine32:i386 googletest libstb-dev fonts-dejavu-core pkg-config
          fonts-cantarell fonts-wqy-microhei llvm)
BENCH_PACKAGES=(build-essential cmake ninja-build libstb-dev pkg-config
                libcairo2-dev libagg-dev libbenchmark-dev
                librsvg2-bin librsvg2-dev adwaita-icon-theme papirus-icon-theme openssl)

# The icon themes the demo's sheets show (not needed by the tests).
DEMO_PACKAGES=(adwaita-icon-theme papirus-icon-theme)

FUZZERS=(font raster canvas svg image)
# Seconds each harness runs inside ./run.sh test.
FUZZ_SMOKE_SECONDS=${FUZZ_SMOKE_SECONDS:-30}

log() { printf '== %s\n' "$*"; }

# Installs those of the given packages that are missing; a package of
# another architecture (name:i386) adds that architecture first.  Not as
# root, says what to run instead and fails.
install_packages() {
    local missing=() p arches=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    for p in "${missing[@]}"; do
        [[ $p == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p##*:}" && arches+=("${p##*:}")
    done
    arches=($(printf '%s\n' "${arches[@]}" | sort -u))
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing packages. As root, run:"
        local a prefix=""
        for a in "${arches[@]}"; do prefix+="dpkg --add-architecture $a && "; done
        echo "  ${prefix}apt-get update && apt-get install -y ${missing[*]}"
        return 1
    fi
    log "installing: ${missing[*]}"
    for a in "${arches[@]}"; do dpkg --add-architecture "$a" || return 1; done
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q "${missing[@]}"
}

install_deps() { install_packages "${PACKAGES[@]}" "$@"; }

export WINEDEBUG=-all
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Creates the wine prefix once, so that its half-minute setup does not land
# inside a test's time budget.
prepare_wine() {
    command -v wine >/dev/null || return 1
    wine cmd /c exit >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1 || true
}

# The compilers each suite builds with, and for the Windows targets the
# emulator their tests run under.
toolchain_of() {
    case $1 in
    linux-x64 | linux-x86) echo gcc g++ ;;
    windows-x64) echo x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix wine ;;
    windows-x86) echo i686-w64-mingw32-gcc-posix i686-w64-mingw32-g++-posix wine ;;
    sanitize | tsan | fuzz) echo clang clang++ ;;
    esac
}

# Names what is missing of a suite's toolchain; prints nothing when it is
# all there.
missing_toolchain() {
    local tool probe
    for tool in $(toolchain_of "$1"); do
        command -v "$tool" >/dev/null || { echo "$tool"; return; }
    done
    if [[ $1 == linux-x86 ]]; then
        probe=$(mktemp)
        echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$probe" >/dev/null 2>&1 || echo "g++ -m32 (g++-multilib)"
        rm -f "$probe"
    fi
}

# A suite whose toolchain is missing is skipped on a developer's machine
# and fails in CI; a suite that fails to build fails everywhere.  Prints
# the summary line of a missing toolchain and returns 1 if the suite must
# count as failed, 0 if it is skipped; returns 2 when the toolchain is there.
toolchain_verdict() {
    local missing
    missing=$(missing_toolchain "$1")
    [[ -z $missing ]] && return 2
    if [[ ${CI:-} == true ]]; then
        echo "$1: FAILED (no $missing)"
        return 1
    fi
    echo "$1: SKIPPED (no $missing) !!!"
    return 0
}

configure_and_build() {
    local preset=$1
    cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; return 1; }
    if ! cmake --build --preset "$preset" >"build/$preset.build.log" 2>&1; then
        grep -E 'error|Error|undefined' "build/$preset.build.log" | head -n 40
        tail -n 20 "build/$preset.build.log"
        return 1
    fi
    grep -E 'warning:' "build/$preset.build.log" | sort -u | head -n 20 || true
}

# Sums the GoogleTest XML reports and the CTest results of one build folder
# into "passed failed".
count_results() {
    local dir=$1 passed=0 failed=0 f tests failures
    for f in "$dir"/test-results/*.xml; do
        [[ -f $f ]] || continue
        tests=$(grep -m1 -o '<testsuites tests="[0-9]*"' "$f" | grep -o '[0-9]*')
        failures=$(grep -m1 -o '<testsuites tests="[0-9]*" failures="[0-9]*"' "$f" | grep -o 'failures="[0-9]*"' | grep -o '[0-9]*')
        passed=$((passed + ${tests:-0} - ${failures:-0}))
        failed=$((failed + ${failures:-0}))
    done
    echo "$passed $failed"
}

build_fuzzers() {
    mkdir -p build/fuzz
    cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        >build/fuzz/configure.log 2>&1 || { cat build/fuzz/configure.log; return 1; }
    cmake --build build/fuzz >build/fuzz/build.log 2>&1 || { grep -E 'error' build/fuzz/build.log | head -n 40; return 1; }
}

# Runs one harness over its committed corpus and regression inputs for the
# given seconds; new inputs go to build/fuzz/work-TAG, findings to
# build/fuzz/findings, the log to build/fuzz/HARNESS.TAG.log (TAG is
# FUZZ_TAG, "run" by default, "smoke" inside ./run.sh test, so that a long
# run and the tests can share the build).  FUZZ_FORKS=n runs n processes.
# Prints the number of inputs executed; fails on a finding.
run_fuzzer() {
    local harness=$1 seconds=$2 bin="build/fuzz/fuzz_$1" tag=${FUZZ_TAG:-run}
    local work="build/fuzz/work-$tag/$harness" findings="build/fuzz/findings/$harness/"
    local log="build/fuzz/$harness.$tag.log" corpora=("fuzz/corpus/$harness")
    [[ -d fuzz/regressions/$harness ]] && corpora+=("fuzz/regressions/$harness")
    mkdir -p "$work" "$findings"
    local extra=()
    [[ -n ${FUZZ_FORKS:-} ]] && extra+=("-fork=$FUZZ_FORKS" -ignore_crashes=0)
    local marker="build/fuzz/.$harness.$tag.start"
    touch "$marker"
    "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$findings" "${extra[@]}" "$work" "${corpora[@]}" >"$log" 2>&1
    local rc=$?
    # Forked runs go on past timeouts and out-of-memory inputs: they count too.
    if [[ -n $(find "$findings" -newer "$marker" \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
               -o -name 'leak-*' \) -print -quit) ]]; then
        rc=1
    fi
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n1)
    [[ -z $runs ]] && runs=$(grep -oE '^#[0-9]+' "$log" | tail -n1 | tr -d '#')
    if [[ $rc -ne 0 ]]; then
        echo "fuzz $harness: FINDING after ${runs:-?} runs (see $log and $findings)"
        grep -E 'ERROR|SUMMARY|runtime error|==[0-9]+==' "$log" | head -n 20
        return 1
    fi
    echo "fuzz $harness: ${runs:-?} runs in ${seconds}s, no finding"
}

fuzz() {
    local which=${1:-all} seconds=${2:-60} harness rc=0
    build_fuzzers || return 1
    for harness in "${FUZZERS[@]}"; do
        [[ $which == all || $which == "$harness" ]] || continue
        if [[ ! -x build/fuzz/fuzz_$harness ]]; then
            [[ $which == all ]] && continue
            echo "no harness $harness"; return 1
        fi
        run_fuzzer "$harness" "$seconds" || rc=1
    done
    return $rc
}

# Runs every input of each harness's corpus and regressions once through a
# coverage build and prints the line coverage of each source unit, so that
# a change to a harness can be checked not to lose any.
fuzz_coverage() {
    local which=${1:-all} dir=build/fuzz-coverage harness
    mkdir -p "$dir"
    cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DZELTRA_FUZZ_COVERAGE=ON >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
    cmake --build "$dir" >"$dir/build.log" 2>&1 || { grep -E 'error' "$dir/build.log" | head -n 40; return 1; }
    for harness in "${FUZZERS[@]}"; do
        [[ $which == all || $which == "$harness" ]] || continue
        local corpora=("fuzz/corpus/$harness")
        [[ -d fuzz/regressions/$harness ]] && corpora+=("fuzz/regressions/$harness")
        rm -f "$dir/$harness".*.profraw
        LLVM_PROFILE_FILE="$dir/$harness.%p.profraw" "$dir/fuzz_$harness" -runs=0 "${corpora[@]}" \
            >"$dir/$harness.log" 2>&1 || { tail -n 20 "$dir/$harness.log"; return 1; }
        llvm-profdata merge -sparse "$dir/$harness".*.profraw -o "$dir/$harness.profdata" || return 1
        log "fuzz $harness: line coverage by unit"
        llvm-cov report "$dir/fuzz_$harness" -instr-profile="$dir/$harness.profdata" source/*.cpp |
            awk 'NR > 2 && $1 != "TOTAL" && NF > 9 { sub(".*/", "", $1); printf "  %-22s %s of %s lines\n", $1, $10, $8 }'
    done
}

# The short fuzz runs of ./run.sh test: every harness at once, one result
# each.  Prints "passed failed".
fuzz_smoke() {
    local harness pids=() names=() passed=0 failed=0 i
    for harness in "${FUZZERS[@]}"; do
        [[ -x build/fuzz/fuzz_$harness ]] || continue
        FUZZ_TAG=smoke run_fuzzer "$harness" "$FUZZ_SMOKE_SECONDS" >"build/fuzz/$harness.smoke" 2>&1 &
        pids+=($!)
        names+=("$harness")
    done
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
        cat "build/fuzz/${names[$i]}.smoke" >&2
    done
    echo "$passed $failed"
}

run_tests() {
    local total_passed=0 total_failed=0 preset summary=() verdict rc
    mkdir -p build
    prepare_wine
    for preset in "${SUITES[@]}"; do
        local dir="build/$preset"
        verdict=$(toolchain_verdict "$preset")
        rc=$?
        if ((rc != 2)); then
            summary+=("$verdict")
            total_failed=$((total_failed + rc))
            continue
        fi
        log "$preset: build"
        if ! configure_and_build "$preset"; then
            summary+=("$preset: BUILD FAILED")
            total_failed=$((total_failed + 1))
            continue
        fi
        log "$preset: test"
        rm -rf "$dir/test-results"
        local ctest_log="$dir/ctest.log"
        ctest --preset "$preset" -j "$(nproc)" >"$ctest_log" 2>&1
        rc=$?
        tail -n 25 "$ctest_log"
        read -r p f < <(count_results "$dir")
        # Non-GoogleTest entries (C header, exports, dependencies) count too.
        local ctest_total ctest_failed
        ctest_total=$(sed -n -E 's/.* tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$ctest_log" | tail -n1)
        ctest_failed=$(sed -n -E 's/.* tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$ctest_log" | tail -n1)
        local xml_entries
        xml_entries=$(ls "$dir"/test-results/*.xml 2>/dev/null | wc -l)
        if [[ -n $ctest_total ]]; then
            local others=$((ctest_total - xml_entries))
            local others_failed=$ctest_failed
            # A GoogleTest binary that failed is already counted by its report.
            for x in "$dir"/test-results/*.xml; do
                [[ -f $x ]] || continue
                grep -q '<testsuites tests="[0-9]*" failures="0"' "$x" || others_failed=$((others_failed - 1))
            done
            ((others_failed < 0)) && others_failed=0
            p=$((p + others - others_failed))
            f=$((f + others_failed))
        fi
        if [[ $rc -ne 0 && $f -eq 0 ]]; then
            f=1 # something failed that reported nothing
        fi
        total_passed=$((total_passed + p))
        total_failed=$((total_failed + f))
        summary+=("$preset: $p passed, $f failed")
    done
    log "fuzz: build and ${FUZZ_SMOKE_SECONDS}s per harness"
    verdict=$(toolchain_verdict fuzz)
    rc=$?
    if ((rc != 2)); then
        summary+=("$verdict")
        total_failed=$((total_failed + rc))
    elif build_fuzzers; then
        read -r p f < <(fuzz_smoke)
        total_passed=$((total_passed + p))
        total_failed=$((total_failed + f))
        summary+=("fuzz: $p passed, $f failed")
    else
        summary+=("fuzz: BUILD FAILED")
        total_failed=$((total_failed + 1))
    fi
    if ! compare_gallery_hashes; then
        summary+=("gallery: the targets disagree")
        total_failed=$((total_failed + 1))
    fi
    echo
    printf '%s\n' "${summary[@]}"
    echo "$total_passed passed, $total_failed failed"
    [[ $total_failed -eq 0 ]]
}

# Every target's test run writes the hash of each gallery scene; they must
# all agree.  Names the scene and the targets that differ.
compare_gallery_hashes() {
    local files=() preset ok=0
    for preset in "${PRESETS[@]}"; do
        [[ -f build/$preset/test-output/gallery-hashes.txt ]] && files+=("build/$preset/test-output/gallery-hashes.txt")
    done
    ((${#files[@]} < 2)) && return 0
    local differ
    differ=$(awk '{ sub(/\r$/, ""); split(FILENAME, p, "/"); h[$1] = h[$1] " " p[2] "=" substr($2, 1, 12)
                    if (!(($1, $2) in seen)) { seen[$1, $2] = 1; n[$1]++ } }
                  END { for (s in h) if (n[s] > 1) print "scene " s " differs:" h[s] }' "${files[@]}") || ok=1
    if [[ -n $differ ]]; then
        echo "$differ"
        return 1
    fi
    log "gallery: ${#files[@]} targets render identical pixels"
    return $ok
}

run_demo() {
    mkdir -p build out/gallery
    log "linux-x64: build"
    configure_and_build linux-x64 || return 1
    build/linux-x64/bin/gallery out/gallery /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf || return 1
    build/linux-x64/bin/icon-sheet out/gallery/icons-adwaita.png 320 32 /usr/share/icons/Adwaita/scalable || return 1
    build/linux-x64/bin/icon-sheet out/gallery/icons-papirus.png 320 48 /usr/share/icons/Papirus/48x48 || return 1
    log "open out/gallery/index.html and out/gallery/icons-*.png"
}

build_all() {
    local preset rc=0
    mkdir -p build
    for preset in "${PRESETS[@]}"; do
        log "$preset"
        configure_and_build "$preset" || rc=1
    done
    ls -l build/*/bin/*zeltra-* 2>/dev/null
    return $rc
}

# The benchmarks: a Release build of their own with ZELTRA_BENCH=ON.  cairo
# and AGG are the comparison's peers, linked into bench/compare alone.
run_bench() {
    install_packages "${BENCH_PACKAGES[@]}" || return 1
    mkdir -p build
    log "bench: build"
    configure_and_build bench || return 1
    local ran=0
    if [[ -x build/bench/bin/compare ]]; then
        log "bench: compare $*"
        (cd build/bench && bin/compare "$@") || return 1
        ran=1
    else
        echo "bench/compare was not built: cairo or AGG not found through pkg-config (see build/bench.configure.log)"
    fi
    if [[ -x build/bench/bin/zeltra_bench && " $* " != *" --check "* ]]; then
        log "bench: zeltra_bench"
        build/bench/bin/zeltra_bench || return 1
        ran=1
    fi
    if [[ -x build/bench/bin/svg_reference && " $* " != *" --check "* ]]; then
        log "bench: zeltra-svg against rsvg-convert (report in build/svg-reference/report.txt)"
        bench/svg_reference.sh build/bench/bin build/svg-reference || return 1
        if [[ -x build/bench/bin/svg_speed ]]; then
            log "bench: zeltra-svg against librsvg, in-process from memory"
            build/bench/bin/svg_speed build/svg-reference/sample.txt 64 256 || return 1
        fi
        ran=1
    fi
    ((ran))
}

cmd=${1:-test}
shift || true
case $cmd in
deps) install_deps ;;
demo) install_deps "${DEMO_PACKAGES[@]}" && run_demo ;;
build) install_deps && build_all ;;
test) install_deps && run_tests ;;
bench) run_bench "$@" ;;
fuzz) install_deps && fuzz "$@" ;;
fuzz-coverage) install_deps && fuzz_coverage "$@" ;;
*) echo "usage: $0 {demo|test|build|deps|bench [--check]|fuzz [harness] [seconds]|fuzz-coverage [harness]}" >&2; exit 2 ;;
esac
