#!/usr/bin/env bash
# The database server's npm packages (tools/dbserver), for the tests and
# the player's online services; the game itself never needs them.
# Installed again when the versions in package.json change.
set -euo pipefail
case "${1:-}" in test|serve|deps) ;; *) exit 0 ;; esac
cd "$(dirname "$0")/../dbserver"
current() {
  node -e 'const want = require("./package.json").dependencies;
    for (const [name, ver] of Object.entries(want)) {
      let got = null;
      try { got = require("./node_modules/" + name + "/package.json").version; } catch (e) {}
      if (got !== ver) process.exit(1);
    }' 2>/dev/null
}
if ! current; then
  rm -rf node_modules
  npm install --no-audit --no-fund --ignore-scripts
fi
