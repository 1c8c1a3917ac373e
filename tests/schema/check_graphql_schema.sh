#!/usr/bin/env bash
# Checks the GitHub client's GraphQL documents against GitHub's published schema. The
# npm packages are installed into a cache folder on first use; without a reachable npm
# registry the check is skipped (exit 77).
set -euo pipefail
dump_tool="$1"
cache_dir="$2"
work_dir="$(mktemp -d)"
trap 'rm -rf "$work_dir"' EXIT

if [ ! -d "$cache_dir/node_modules/@octokit/graphql-schema" ] || [ ! -d "$cache_dir/node_modules/graphql" ]; then
  command -v npm >/dev/null || { echo "npm missing: skipped"; exit 77; }
  mkdir -p "$cache_dir"
  [ -f "$cache_dir/package.json" ] || echo '{"private": true}' >"$cache_dir/package.json"
  if ! npm install --prefix "$cache_dir" --no-audit --no-fund --silent @octokit/graphql-schema graphql >"$work_dir/npm.log" 2>&1; then
    if grep -qiE "ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ETIMEDOUT|network" "$work_dir/npm.log"; then
      echo "npm registry unreachable: skipped"
      exit 77
    fi
    cat "$work_dir/npm.log" >&2
    exit 1
  fi
fi

"$dump_tool" "$work_dir/documents"
node "$(dirname "$0")/validate_graphql.mjs" "$cache_dir" "$work_dir/documents"
