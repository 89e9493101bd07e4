#!/usr/bin/env bash
# Installs the locked DevTools-protocol client into this folder when it is missing, then runs
# one node test. Tests run in parallel, so the install is done under a lock.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# Never the user's own home, even when run by hand.
if [ -z "${QUORVANE_PRIVATE_HOME:-}" ]; then
  exec "$here/../../../scripts/with-private-home" "$0" "$@"
fi
(
  flock 9
  if [ ! -d "$here/node_modules/chrome-remote-interface" ] || [ ! -d "$here/node_modules/ws" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2
  fi
) 9>"$here/.npm-install.lock"
exec node "$@"
