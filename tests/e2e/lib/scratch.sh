# Sourced by the shell end-to-end tests: a private home (the test starts again inside
# scripts/with-private-home when it is not in one yet, so nothing of the user's is touched even
# when it is run by hand), a scratch folder in $work, removed when the test ends, and
# `fail MESSAGE`. Source it before doing anything.
if [ -z "${QUORVANE_PRIVATE_HOME:-}" ]; then
  exec "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/with-private-home" bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
