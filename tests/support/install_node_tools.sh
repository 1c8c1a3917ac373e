#!/usr/bin/env bash
# Installs prettier and typescript from npm into a cache folder, once, and prints the
# folder's node_modules path. Tests link that folder into their sample projects so that
# "npx --no" finds the tools the way it finds a project's own dependencies.
set -euo pipefail
cache="${1:?usage: install_node_tools.sh CACHE_DIR}"
if [ ! -x "$cache/node_modules/.bin/prettier" ] || [ ! -x "$cache/node_modules/.bin/tsc" ]; then
  mkdir -p "$cache"
  npm install --prefix "$cache" --no-audit --no-fund --no-save --silent prettier typescript >&2
fi
echo "$cache/node_modules"
