#!/usr/bin/env bash
# Installs what is missing, builds and starts Pagevox.
#   ./run.sh demo   the same with a sample page in place of a scanner (see scripts/demo.sh)
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
pagevox_ensure_packages
# Only the program, its engine, workers and export helper; the demo adds its page tool.
targets=(pagevox)
[ "${1:-}" != demo ] || targets+=(make_sample_page)
pagevox_build build "${targets[@]}"
if [ "${1:-}" = demo ]; then
  . scripts/demo.sh
  pagevox_demo build
  exit
fi
exec ./build/pagevox "$@"
