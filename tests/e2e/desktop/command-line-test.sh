#!/usr/bin/env bash
# The command line of the real program, with no display at all: the usage and the version are
# printed and the program ends at once with status 0; an option it does not know is named and
# refused with status 2, and nothing starts.
set -euo pipefail
app=$1
source "$(dirname "$0")/../lib/scratch.sh"

bare=(env -u DISPLAY -u WAYLAND_DISPLAY "$app")
for option in --help -h; do
    out=$("${bare[@]}" "$option" 2>"$work/err") || fail "$option ended with $?: $(cat "$work/err")"
    grep -q '^Usage: quorvane \[OPTION…\] \[FILE…\]$' <<<"$out" || fail "$option printed no usage: $out"
    for listed in '-h, --help' '-v, --version' '--gate KIND'; do
        grep -qF -- "$listed" <<<"$out" || fail "$option does not list $listed"
    done
    [ ! -s "$work/err" ] || fail "$option wrote to standard error: $(cat "$work/err")"
done
for option in --version -v; do
    out=$("${bare[@]}" "$option" 2>"$work/err") || fail "$option ended with $?"
    [ "$out" = "Quorvane $(sed -n 's/.*"CFBundleShortVersionString": "\([^"]*\)".*/\1/p' "$(dirname "$app")/../share/quorvane/Info.json") (development build)" ] ||
        fail "$option printed $out"
done
# An option after a file still counts; one it does not know stops everything.
status=0
"${bare[@]}" "$work/Chair.quorvane" --frobnicate >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fail "an unknown option ended with $status"
grep -qF 'quorvane: unknown option “--frobnicate”' "$work/err" || fail "the unknown option is not named: $(cat "$work/err")"
grep -qF 'quorvane --help' "$work/err" || fail "no pointer to --help"
grep -q 'display' "$work/err" && fail "it tried to open a display: $(cat "$work/err")"
echo "command line: usage, version and refusal without a display"
