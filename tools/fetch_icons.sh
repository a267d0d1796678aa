#!/usr/bin/env bash
# Installs the game-icons set (CC BY 3.0) that the resource generator draws
# from. Only needed to regenerate resources; the game and tests do not need it.
set -euo pipefail
cd "$(dirname "$0")/icons"
[ -f node_modules/@iconify-json/game-icons/icons.json ] || npm install --no-audit --no-fund
