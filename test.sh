#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
start=$(date +%s)
SECONDS=0
pagevox_ensure_packages
echo "=== packages done in ${SECONDS} s"
SECONDS=0
pagevox_build build
echo "=== build done in ${SECONDS} s"
SECONDS=0
ctest --test-dir build --output-on-failure -j2 --timeout 900
echo "=== tests done in ${SECONDS} s"
# Sanitizer builds of the tests and the fuzz targets (see scripts/hardening.sh).
scripts/hardening.sh
echo "=== all steps done in $(($(date +%s) - start)) s"
