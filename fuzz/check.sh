#!/usr/bin/env bash
# Builds one libFuzzer target in a build tree of its own and runs it for a
# bounded number of inputs from its seed corpus, so a target that no longer
# builds, or that finds a fault at once, fails the tests.
#
#   fuzz/check.sh SOURCE_DIR BUILD_DIR TARGET CORPUS RUNS
set -euo pipefail

source_dir=$1
build_dir=$2
target=$3
corpus=$4
runs=$5

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DQUORVANE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target "$target" -j2 >/dev/null

# New inputs go to a scratch folder, never into the seeds.
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
"$build_dir/bin/$target" -runs="$runs" -seed=1 "$found" "$source_dir/fuzz/corpus/$corpus" 2>&1 | tail -n 3
