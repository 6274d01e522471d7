#!/usr/bin/env bash
# Builds the provider and the start-up benchmark, then starts the provider 20
# times the way Terraform does and reports the median time to the handshake
# line and the resident memory after GetSchema. Other binaries (the Go peer in
# ../shared/bench/go-provider-peer/, an older build) take turns with it, and
# its ratio to each of them is printed.
#   bench/startup.sh [RUNS] [PROVIDER_BINARY] [OTHER_BINARY ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${1:-20}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target terraform-provider-trelvane startup_bench >/dev/null
binary=${2:-$build/terraform-provider-trelvane}
"$build/bench/startup_bench" "$binary" "$runs" "${@:3}"
