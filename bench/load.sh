#!/usr/bin/env bash
# Load benchmark: 200 resources of all seven types applied and destroyed with
# -parallelism=50 through the shipped provider under the real Terraform CLI
# (tests/terraform/load.sh with LOAD_RESOURCES=200), then Ctrl-C in the middle
# of an apply and the apply that completes it. Prints the wall times, the
# provider's peak resident memory and how soon the waits ended after Stop.
# Run it as root (port 443 of loopback addresses 127.0.18.60-63), inside a
# network namespace of its own when other tests run beside it:
#   ip netns exec NAME bench/load.sh [BUILD_DIR] [RESOURCES]
set -euo pipefail
build=${1:-build}
export LOAD_RESOURCES=${2:-200} LOAD_PEAK_LIMIT_MIB=${LOAD_PEAK_LIMIT_MIB:-1024}
exec "$(dirname "$0")/../tests/terraform/load.sh" "$build/terraform-provider-trelvane" "$build/trelvane-sim"
