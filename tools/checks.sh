#!/usr/bin/env bash
# The checks that come after the test suites (./dev.sh test runs this last):
#   1. the fuzzing harnesses of fuzz/, built with clang, ASan and UBSan: every
#      seed and regression file replayed by the plain replay programs, then
#      each fuzzer for a bounded time (all at once);
#   2. clang-tidy over the program's own sources, every folder of them (the
#      list comes from git, see liste_tidy), with the checks of .clang-tidy;
#   3. the layout of every C++ file against .clang-format.
# Any finding fails the run. Findings are written under build/fuzz/findings/,
# never into the repository.
#   FUZZ_SECONDS   length of each fuzzing run (default 60)
#   CHECKS_SKIP    parts to leave out, of "fuzz tidy format" 
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-60}
skip=${CHECKS_SKIP:-}
jobs=$(nproc 2>/dev/null || echo 4)
failures=()
summary=()
work=

say() { printf 'checks: %s\n' "$*" >&2; }

run_fuzz() {
    say "building the fuzzing harnesses (preset fuzz)"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz --target fuzz_lecteur fuzz_image fuzz_reponses \
        rejoue_lecteur rejoue_image rejoue_reponses

    local bin=build/fuzz/fuzz findings=build/fuzz/findings
    mkdir -p "$findings"
    rm -f "$findings"/*

    # Seeds of the model harnesses: ours, the six models and the files of other
    # programs, read in place; the replies' harness has its own.
    local seeds=(fuzz/regressions fuzz/corpus/lecteur fuzz/corpus/image)
    local d
    for d in models ../shared/asc-corpus; do
        [ -d "$d" ] && seeds+=("$d")
    done
    graines_de() { # harness: its seeds, into les_graines
        if [ "$1" = reponses ]; then les_graines=(fuzz/corpus/reponses); else les_graines=("${seeds[@]}"); fi
    }
    local -A dicos=([lecteur]=fuzz/asc.dict [image]=fuzz/asc.dict [reponses]=fuzz/reponses.dict)
    local harnais=(lecteur image reponses)

    # Full-size replay first: the fuzzers cut long seeds to -max_len.
    local h
    for h in "${harnais[@]}"; do
        local -a les_graines
        graines_de "$h"
        if "$bin/rejoue_$h" "${les_graines[@]}" >"$findings/rejoue_$h.log" 2>&1; then
            summary+=("replay $h: $(grep -c '^rejoue: .* octets)$' "$findings/rejoue_$h.log") files")
        else
            tail -n 40 "$findings/rejoue_$h.log" >&2
            failures+=("replay $h (log: $findings/rejoue_$h.log)")
        fi
    done

    # The fuzzers, all at once, each adding new inputs to a scratch corpus.
    work=$(mktemp -d "$root/build/fuzz/corpus.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    local -A pids
    for h in "${harnais[@]}"; do
        local -a les_graines
        graines_de "$h"
        mkdir -p "$work/$h"
        say "fuzzing $h for ${seconds}s"
        "$bin/fuzz_$h" "$work/$h" "${les_graines[@]}" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
            -dict="${dicos[$h]}" -print_final_stats=1 \
            -artifact_prefix="$root/$findings/$h-" >"$findings/fuzz_$h.log" 2>&1 &
        pids[$h]=$!
    done
    for h in "${harnais[@]}"; do
        if wait "${pids[$h]}"; then
            local runs
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/fuzz_$h.log")
            summary+=("fuzz $h: ${runs:-?} runs, no finding")
        else
            tail -n 60 "$findings/fuzz_$h.log" >&2
            say "finding of fuzz_$h: $(ls "$findings"/"$h"-* 2>/dev/null | tr '\n' ' ')"
            say "reproduce with build/fuzz/fuzz/rejoue_$h FILE; keep it as fuzz/regressions/NAME"
            failures+=("fuzz $h (log: $findings/fuzz_$h.log)")
        fi
    done
}

# A tool that is not installed is a finding of its own, said here and not
# only in a log.
absent() { # program package
    say "$1 is not installed (package $2): ./dev.sh test installs it"
    failures+=("$1 not installed")
}

# The C++ files clang-tidy reads, from git's list (a new folder is in it at
# once): each is checked with the compile commands of the build that compiles
# it, or set aside here by name, with its reason. A file in neither (no build
# compiles it) fails the checks: no folder drops out unseen.
#   debug build     every folder of the program (model, geometry, render,
#                   platform and all its rooms, app, snap, tools)
#   fuzz build      fuzz/, when the harnesses were built (part fuzz)
#   emscripten      platform/web/, when the page was built (preset web)
#   set aside       tests/ and bench/: not the program
declare -a tidy_debug=() tidy_fuzz=() tidy_web=() tidy_ecartes=() tidy_orphelins=()
liste_tidy() {
    local compiles=() f
    [ -f build/debug/compile_commands.json ] &&
        mapfile -t compiles < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/debug/compile_commands.json)
    local -A dans_debug=()
    for f in "${compiles[@]}"; do dans_debug[$f]=1; done
    while IFS= read -r f; do
        case $f in
        tests/* | bench/*) tidy_ecartes+=("$f") ;;
        fuzz/*) tidy_fuzz+=("$f") ;;
        platform/web/*) tidy_web+=("$f") ;;
        *) if [ -n "${dans_debug[$root/$f]:-}" ]; then tidy_debug+=("$f"); else tidy_orphelins+=("$f"); fi ;;
        esac
    done < <(git ls-files -co --exclude-standard -- '*.cpp' | sort)
}

# The anchored regular expression of these files, for run-clang-tidy.
motif() {
    local f alternatives=()
    for f in "$@"; do alternatives+=("$(printf '%s' "$f" | sed 's/[.+]/\\&/g')"); done
    local IFS='|'
    printf '^%s/(%s)$' "$root" "${alternatives[*]}"
}

run_tidy() {
    local tidy
    # Debian names the script after clang's version, and links the plain name in some releases.
    tidy=$(command -v run-clang-tidy || ls /usr/bin/run-clang-tidy-* 2>/dev/null | sort -V | tail -n 1 || true)
    if [ -z "$tidy" ] || ! command -v clang-tidy >/dev/null 2>&1; then
        absent clang-tidy clang-tidy
        return
    fi
    # The debug build's compile commands (dev.sh test has configured it).
    if [ ! -f build/debug/compile_commands.json ]; then
        cmake --preset debug >/dev/null
    fi
    liste_tidy
    if [ ${#tidy_orphelins[@]} -gt 0 ]; then
        say "no build compiles these, clang-tidy cannot read them: ${tidy_orphelins[*]}"
        failures+=("clang-tidy: ${#tidy_orphelins[@]} files of no build (add them to one, or set them aside in tools/checks.sh)")
    fi
    say "clang-tidy on ${#tidy_debug[@]} files of the debug build"
    # run-clang-tidy forces colours; the log is kept plain (pipefail keeps its status).
    local status=0 headers="^$root/(model|geometry|render|platform|app|snap|tools|fuzz)/"
    local lus=${#tidy_debug[@]}
    $tidy -p build/debug -quiet -j "$jobs" -header-filter="$headers" \
        "$(motif "${tidy_debug[@]}")" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >build/clang-tidy.log ||
        status=$?
    # The harnesses, from the fuzz build's compile commands when it ran.
    if [ -f build/fuzz/compile_commands.json ] && [ ${#tidy_fuzz[@]} -gt 0 ]; then
        say "clang-tidy on ${#tidy_fuzz[@]} files of the fuzz build"
        $tidy -p build/fuzz -quiet -j "$jobs" -header-filter="$headers" \
            "$(motif "${tidy_fuzz[@]}")" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >>build/clang-tidy.log ||
            status=$?
        lus=$((lus + ${#tidy_fuzz[@]}))
    else
        summary+=("clang-tidy: ${#tidy_fuzz[@]} files of fuzz/ not read (no fuzz build)")
    fi
    # The page's files, from its build's compile commands when it was built.
    # clang reads them as emscripten compiles them: its target and its headers.
    # Under that target bugprone-dynamic-static-initializers takes every extern
    # declaration of a header for a definition: left out there.
    local racine_em
    racine_em=$(em-config CACHE 2>/dev/null || true)
    if [ -f build/emscripten/compile_commands.json ] && [ ${#tidy_web[@]} -gt 0 ] &&
        [ -d "$racine_em/sysroot" ]; then
        say "clang-tidy on ${#tidy_web[@]} files of the page's build"
        $tidy -p build/emscripten -quiet -j "$jobs" -header-filter="$headers" \
            -extra-arg=--target=wasm32-unknown-emscripten -extra-arg="--sysroot=$racine_em/sysroot" \
            -extra-arg=-D__EMSCRIPTEN__ -checks=-bugprone-dynamic-static-initializers \
            "$(motif "${tidy_web[@]}")" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >>build/clang-tidy.log ||
            status=$?
        lus=$((lus + ${#tidy_web[@]}))
    else
        summary+=("clang-tidy: ${#tidy_web[@]} files of platform/web/ not read (no page build)")
    fi
    if [ "$status" -eq 0 ]; then
        summary+=("clang-tidy: clean, $lus files read (${#tidy_ecartes[@]} of tests/ and bench/ set aside)")
    else
        grep -E 'error:|warning:' build/clang-tidy.log | grep -v '^Suppressed' | sort -u >&2 || true
        failures+=("clang-tidy (log: build/clang-tidy.log)")
    fi
}

run_format() {
    if ! command -v clang-format >/dev/null 2>&1; then
        absent clang-format clang-format
        return
    fi
    say "clang-format on every C++ file"
    local fichiers
    mapfile -t fichiers < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
    if clang-format --dry-run --Werror "${fichiers[@]}" 2>build/clang-format.log; then
        summary+=("clang-format: clean")
    else
        if grep -q 'error:' build/clang-format.log; then
            grep -E 'error:' build/clang-format.log | cut -d: -f1 | sort -u >&2
            failures+=("clang-format (log: build/clang-format.log; fix with clang-format -i)")
        else
            head -n 20 build/clang-format.log >&2 # not the layout: clang-format itself failed
            failures+=("clang-format did not run (log: build/clang-format.log)")
        fi
    fi
}

saute() { [[ " $skip " == *" $1 "* ]]; }
saute fuzz || run_fuzz
saute tidy || run_tidy
saute format || run_format

for s in "${summary[@]}"; do say "$s"; done
if [ ${#failures[@]} -gt 0 ]; then
    say "FAILED: ${failures[*]}"
    exit 1
fi
say "all checks passed"
