#!/usr/bin/env bash
# Installs what is missing, builds and starts Pagevox.
#   ./run.sh demo   the same with a sample page in place of a scanner (see scripts/demo.sh)
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
pagevox_ensure_packages
pagevox_build build
if [ "${1:-}" = demo ]; then
  . scripts/demo.sh
  pagevox_demo build
  exit
fi
exec ./build/pagevox "$@"
