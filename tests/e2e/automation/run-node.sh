#!/usr/bin/env bash
# Runs one node test with the locked DevTools-protocol client (tests/e2e/lib/node-packages.sh).
set -euo pipefail
source "$(dirname "$0")/../lib/node-packages.sh"
node_packages "$(cd "$(dirname "$0")" && pwd)"
exec node "$@"
