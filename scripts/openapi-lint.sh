#!/usr/bin/env bash
# Lints docs/openapi.json with the Redocly CLI pinned in tools/openapi-lint/package-lock.json
# (installed from the npm registry by `npm ci`); any problem fails. Needs node and npm
# (scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lint="$root/tools/openapi-lint"
export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true
if ! npm ls --prefix "$lint" @redocly/cli > /dev/null 2>&1; then
  npm ci --prefix "$lint" --no-audit --no-fund --ignore-scripts
fi
cd "$lint"
npx --no-install redocly lint "$root/docs/openapi.json" --config "$lint/redocly.yaml" \
  --format stylish
