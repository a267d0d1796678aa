#!/usr/bin/env bash
# The test database server's npm packages (tools/dbserver), for the test
# build only; the game itself never needs them.
set -euo pipefail
case "${1:-}" in test|deps) ;; *) exit 0 ;; esac
cd "$(dirname "$0")/../dbserver"
if [ ! -f node_modules/@firebase/database/package.json ] || [ ! -f node_modules/@firebase/app/package.json ]; then
  npm install --no-audit --no-fund --ignore-scripts
fi
