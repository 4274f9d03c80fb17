#!/usr/bin/env bash
# Sets everything up, builds, and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ -x "$top/build/app/backend/ulvooffice" ]; then
  # Without arguments, the word processor's home screen.
  [ $# -gt 0 ] || set -- --app writer
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a "$top/build/app/backend/ulvooffice" "$@"
  fi
  exec "$top/build/app/backend/ulvooffice" "$@"
fi
exec "$top/build/engine/ulvo-engine" --version
