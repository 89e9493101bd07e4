# Sourced by the node runners (tests/e2e/*/run-node.sh): starts the runner again inside a private
# home when it is not in one yet, then installs the locked npm packages of the runner's folder into
# $QUORVANE_NODE_DIR/<folder> when they are missing or the lock changed, and puts them on
# NODE_PATH. The checkout is never written: the build sets QUORVANE_NODE_DIR to a folder of its
# own, and npm's download cache lives beside the packages. Tests run in parallel, so the install
# is done under a lock.
if [ -z "${QUORVANE_PRIVATE_HOME:-}" ]; then
  exec "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/with-private-home" "$0" "$@"
fi

# node_packages FOLDER: the packages of FOLDER's package.json and package-lock.json.
node_packages() {
  local from=$1
  if [ -z "${QUORVANE_NODE_DIR:-}" ]; then
    echo "QUORVANE_NODE_DIR is not set: name a folder outside the checkout for the tests' npm packages" >&2
    exit 2
  fi
  local into
  into="$QUORVANE_NODE_DIR/$(basename "$from")"
  mkdir -p "$into"
  (
    flock 9
    if ! cmp -s "$from/package-lock.json" "$into/node_modules/.installed-lock.json"; then
      cp "$from/package.json" "$from/package-lock.json" "$into/"
      (cd "$into" && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error --cache "$QUORVANE_NODE_DIR/npm-cache") >&2
      cp "$from/package-lock.json" "$into/node_modules/.installed-lock.json"
    fi
  ) 9>"$into/.install.lock"
  export NODE_PATH="$into/node_modules${NODE_PATH:+:$NODE_PATH}"
}
