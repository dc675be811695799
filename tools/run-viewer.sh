#!/usr/bin/env bash
# Installs the dependencies, builds the viewer (Release, into build/) and starts it in the demo
# folder, whose 3DS/ holds the demo model scene.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$ROOT/tools/install-deps.sh"

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$ROOT/build" -j"$JOBS" --target msaaviewer

if [[ -z "${DISPLAY:-}" ]]; then
  echo "run-viewer: no X display (DISPLAY is not set); start the viewer from a desktop session," >&2
  echo "            or under a virtual server: Xvfb :99 & DISPLAY=:99 bash tools/run-viewer.sh" >&2
  exit 2
fi

cd "$ROOT/demo"
exec "$ROOT/build/msaaviewer" "$@"
