#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build tree of their own and runs them, so a target
# that no longer builds, or that finds a fault at once, fails the tests.
#
#   fuzz/check.sh SOURCE_DIR BUILD_DIR                     every target, each once over its seeds
#   fuzz/check.sh SOURCE_DIR BUILD_DIR TARGET CORPUS RUNS  one target, RUNS inputs from its seeds
set -euo pipefail

source_dir=$1
build_dir=$2
jobs=${QUORVANE_FUZZ_JOBS:-2}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DQUORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# New inputs go to a scratch folder, never into the seeds.
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT

if [ $# -ge 5 ]; then
    cmake --build "$build_dir" --target "$3" -j"$jobs" >/dev/null
    "$build_dir/bin/$3" -runs="$5" -seed=1 "$found" "$source_dir/fuzz/corpus/$4" 2>&1 | tail -n 3
    exit "${PIPESTATUS[0]}"
fi

targets=$(cmake --build "$build_dir" --target help | grep -o '\bfuzz-[a-z]*-[a-z_]*' | sort -u)
[ -n "$targets" ] || { echo "no fuzz targets in $build_dir" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$jobs" --target $targets >/dev/null
count=0
for name in $targets; do
    corpus=${name#fuzz-*-}
    # The image decoder takes the pictures among the document seeds.
    [ "$corpus" = image ] && corpus=thumb
    [ -d "$source_dir/fuzz/corpus/$corpus" ] || { echo "$name: no seeds in fuzz/corpus/$corpus" >&2; exit 1; }
    seeds=$(find "$source_dir/fuzz/corpus/$corpus" -type f | wc -l)
    "$build_dir/bin/$name" -runs=0 "$found" "$source_dir/fuzz/corpus/$corpus" >"$found/log" 2>&1 ||
        { cat "$found/log"; echo "$name failed on its seeds" >&2; exit 1; }
    echo "$name: $seeds seeds"
    count=$((count + 1))
done
echo "$count fuzz targets built and run on their seeds"
