# Sourced by the shell end-to-end tests: a scratch folder in $work, removed when the test ends,
# and `fail MESSAGE`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
