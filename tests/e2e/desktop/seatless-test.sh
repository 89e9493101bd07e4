#!/usr/bin/env bash
# Runs seatless-probe on the display it is started under and checks that it passed and that
# nothing GTK or GDK logged reached stderr.
#
#   seatless-test.sh PROBE MODULE
set -euo pipefail
source "$(dirname "$0")/../lib/scratch.sh"
"$1" "$2" "$work/seen" 2>"$work/stderr" || { cat "$work/stderr"; fail "the probe"; }
grep -E -- '-(CRITICAL|WARNING) \*\*' "$work/stderr" && fail "GTK logged criticals or warnings"
echo "seatless test passed"
