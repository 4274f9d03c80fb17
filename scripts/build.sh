#!/usr/bin/env bash
# Builds the front end (when present) and every C++ target into build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ -f app/ui/package.json ]; then
  (cd app/ui && npm ci --no-audit --no-fund && npm run build)
fi
cmake --preset default
cmake --build --preset default
