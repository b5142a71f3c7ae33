#!/usr/bin/env bash
# Installs what is missing, builds and starts Pagevox.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
pagevox_ensure_packages
pagevox_build build
exec ./build/pagevox "$@"
