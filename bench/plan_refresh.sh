#!/usr/bin/env bash
# `terraform plan -parallelism=10` of 100 cloud edition cluster resources
# against trelvane-sim: with refresh (one read callback per resource, each a
# token request and a basic information query) and with -refresh=false, so
# the difference is what the provider's reads cost.
#
#   bench/plan_refresh.sh [RUNS] [PROVIDER ...]
#   bench/plan_refresh.sh --exec 'COMMAND' [PROVIDER ...]
#
# Every PROVIDER binary (default: build/terraform-provider-trelvane) is
# measured against the same simulator and state, so a baseline build can be
# set beside the current one. The runs alternate (refresh, no refresh) for
# each provider in turn; RUNS rounds (default 5) after one warm-up round. For
# each provider it prints the median and range in milliseconds of both plans
# and of the difference within each pair, which is what the reads cost: with
# PLAN_REFRESH_RESOURCES=1, the first (and only) read callback of a provider
# process, as a user who plans one resource meets it.
# With --exec, COMMAND runs (through bash) once everything is prepared,
# instead of the measurement, with PLAN_DIR (the configuration's directory)
# and PLAN_TFRC_1, PLAN_TFRC_2, ... (each provider's CLI configuration, for
# TF_CLI_CONFIG_FILE) exported, for timing the plans with another tool.
#
# Environment: PLAN_REFRESH_RESOURCES (100), PLAN_REFRESH_PARALLELISM (10),
# PLAN_REFRESH_ADDRESS (127.0.17.100), SIM (build/trelvane-sim). The simulator
# listens on port 443 of that address: run this as root, inside a network
# namespace of your own when other people's tests may use the address.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

exec_cmd=""
if [ "${1:-}" = "--exec" ]; then
  exec_cmd=$2
  shift 2
  runs=0
else
  runs=${1:-5}
  [ $# -gt 0 ] && shift
fi
providers=("$@")
[ ${#providers[@]} -gt 0 ] || providers=("$root/build/terraform-provider-trelvane")
sim=${SIM:-$root/build/trelvane-sim}
count=${PLAN_REFRESH_RESOURCES:-100}
parallelism=${PLAN_REFRESH_PARALLELISM:-10}
addr=${PLAN_REFRESH_ADDRESS:-127.0.17.100}
tf=""
for c in terraform tofu; do command -v "$c" >/dev/null 2>&1 && { tf=$c; break; }; done
[ -n "$tf" ] || { echo "plan_refresh: no terraform or tofu on PATH" >&2; exit 1; }
for p in "${providers[@]}" "$sim"; do [ -x "$p" ] || { echo "plan_refresh: $p is not an executable" >&2; exit 1; }; done

work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

export TRELVANE_SIM_PASSWORD="bench-$RANDOM-$RANDOM"
export TRELVANE_PASSWORD=$TRELVANE_SIM_PASSWORD
export SSL_CERT_FILE=$work/ca.pem CHECKPOINT_DISABLE=1 TF_IN_AUTOMATION=1 TF_INPUT=0
printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}]}\n' >"$work/seed.json"
"$sim" --listen "$addr" --seed "$work/seed.json" --ca-out "$work/ca.pem" --ready-file "$work/ready" \
  2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 1 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || { cat "$work/sim.log" >&2; echo "plan_refresh: the simulator did not start" >&2; exit 1; }

# One CLI configuration per provider: a development override, so no init.
i=0
for p in "${providers[@]}"; do
  i=$((i + 1))
  mkdir -p "$work/bin$i"
  cp "$p" "$work/bin$i/terraform-provider-trelvane"
  cat >"$work/$i.tfrc" <<TFRC
provider_installation {
  dev_overrides {
    "trelvane/trelvane" = "$work/bin$i"
  }
  direct {}
}
TFRC
  export "PLAN_TFRC_$i=$work/$i.tfrc"
done

mkdir -p "$work/tf"
export PLAN_DIR=$work/tf
write_config() {  # $1: number of resources
  cat >"$work/tf/main.tf" <<HCL
terraform {
  required_providers {
    trelvane = { source = "trelvane/trelvane" }
  }
}
provider "trelvane" {
  cluster_vip      = "$addr"
  cluster_username = "admin"
}
resource "trelvane_cloud_edition_cluster" "c" {
  count               = $1
  cluster_name        = "bench"
  node_ips            = ["10.0.0.1"]
  cluster_gateway     = "10.0.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.0.0.53"]
  ntp_servers         = []
  domain_names        = []
  operation_timeout   = 1
}
HCL
}
tfp() { TF_CLI_CONFIG_FILE=$1 "$tf" -chdir="$work/tf" "${@:2}"; }

# One cluster made for real, then the state holds it $count times: a node
# forms one cluster only, and every read finds that one.
write_config 1
tfp "$PLAN_TFRC_1" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out" >&2; exit 1; }
tfp "$PLAN_TFRC_1" state pull >"$work/one.tfstate"
jq --argjson n "$count" '.serial += 1 | .resources[0].instances |=
  [range(0; $n) as $i | (.[0] | .index_key = $i)]' "$work/one.tfstate" >"$work/all.tfstate"
tfp "$PLAN_TFRC_1" state push "$work/all.tfstate" >/dev/null
write_config "$count"
for i in $(seq 1 ${#providers[@]}); do
  tfrc_var=PLAN_TFRC_$i
  rc=0
  tfp "${!tfrc_var}" plan -detailed-exitcode -parallelism="$parallelism" >"$work/check.out" 2>&1 || rc=$?
  [ $rc -eq 0 ] || { cat "$work/check.out" >&2; echo "plan_refresh: the plan is not empty (exit $rc)" >&2; exit 1; }
done

if [ -n "$exec_cmd" ]; then
  bash -c "$exec_cmd"
  exit
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }
plan_ms() {  # $1: CLI configuration, then plan arguments
  local start end
  start=$(now_ms)
  tfp "$1" plan -parallelism="$parallelism" "${@:2}" >"$work/plan.out" 2>&1 || { cat "$work/plan.out" >&2; exit 1; }
  end=$(now_ms)
  echo $((end - start))
}
# "median (min-max)" of the numbers on standard input, one a line.
spread() { sort -n | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%s (%s-%s)", m, v[1], v[NR]}'; }

declare -A times
for round in $(seq 0 "$runs"); do
  for i in $(seq 1 ${#providers[@]}); do
    tfrc_var=PLAN_TFRC_$i
    refresh=$(plan_ms "${!tfrc_var}")
    no_refresh=$(plan_ms "${!tfrc_var}" -refresh=false)
    [ "$round" -eq 0 ] && continue  # warm-up
    times[$i,refresh]+="$refresh "
    times[$i,none]+="$no_refresh "
    times[$i,diff]+="$((refresh - no_refresh)) "
  done
done

echo "terraform plan -parallelism=$parallelism of $count cloud edition clusters: $runs pairs, median (min-max) in ms, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $("$tf" version 2>/dev/null | head -1)"
i=0
for p in "${providers[@]}"; do
  i=$((i + 1))
  r=$(tr ' ' '\n' <<<"${times[$i,refresh]}" | grep . | spread)
  n=$(tr ' ' '\n' <<<"${times[$i,none]}" | grep . | spread)
  d=$(tr ' ' '\n' <<<"${times[$i,diff]}" | grep . | spread)
  echo "  $p"
  echo "    refresh $r, -refresh=false $n"
  echo "    difference of each pair: $d"
done
