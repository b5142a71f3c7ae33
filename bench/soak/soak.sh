#!/usr/bin/env bash
# Soak run: builds soak_bench in build-soak and drives the real window through scan,
# recognise, read and stop, printing memory and descriptors (see soak_bench.cpp).
#   bench/soak/soak.sh [cycles=200] [report-every=25]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${PAGEVOX_SOAK_BUILD:-build-soak}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j2 --target soak_bench
exec "$dir/bench/soak/soak_bench" "${1:-200}" "${2:-25}"
