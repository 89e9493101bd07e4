#!/usr/bin/env bash
# Runs one node test with the locked automation libraries (tests/e2e/lib/node-packages.sh).
# Neither library downloads a browser: they connect to the application's server.
set -euo pipefail
export PUPPETEER_SKIP_DOWNLOAD=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
source "$(dirname "$0")/../lib/node-packages.sh"
node_packages "$(cd "$(dirname "$0")" && pwd)"
exec node "$@"
