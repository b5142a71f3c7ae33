#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
pagevox_ensure_packages
pagevox_build build
ctest --test-dir build --output-on-failure -j2 --timeout 900
# Sanitizer builds of the tests and the fuzz targets (see scripts/hardening.sh).
scripts/hardening.sh
