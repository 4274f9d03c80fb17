#!/usr/bin/env bash
# Sets everything up, builds, and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ -x "$top/build/app/backend/ulvooffice" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$top/build/app/backend/ulvooffice" "$@"
  fi
  exec "$top/build/app/backend/ulvooffice" "$@"
fi
exec "$top/build/engine/ulvo-engine" --version
