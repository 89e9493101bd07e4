#!/usr/bin/env bash
# Installs the locked automation libraries into this folder when they are missing, then runs one
# node test. Neither library downloads a browser: they connect to the application's server.
# Tests run in parallel, so the install is done under a lock.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export PUPPETEER_SKIP_DOWNLOAD=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
(
  flock 9
  if [ ! -d "$here/node_modules/puppeteer-core" ] || [ ! -d "$here/node_modules/playwright-core" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2
  fi
) 9>"$here/.npm-install.lock"
exec node "$@"
