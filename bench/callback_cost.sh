#!/usr/bin/env bash
# Builds and runs the callback cost benchmark (bench/callback_cost.cc): the
# median and 90th percentile of ROUNDS read callbacks of a cluster resource
# against trelvane-sim on ADDRESS:443, beside a bare TLS client's cost for
# the same two requests.
#   bench/callback_cost.sh [ROUNDS] [ADDRESS]
# The simulator listens on port 443: run this as root, inside a network
# namespace of your own when other people's tests may use the address.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target callback_cost_bench >/dev/null
exec "$build/bench/callback_cost_bench" "$@"
