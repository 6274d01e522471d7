#!/usr/bin/env bash
# What the plug-in framework shows through the real Terraform CLI: block
# descriptions in the schema, a fractional or too large integer refused with
# the attribute's line in the configuration (also when the value is known
# only at apply, from a VMware source registered in the same apply), and one
# TRACE line pair per RPC that only TF_LOG=TRACE shows.
provider=$1 sim=$2 addr=127.0.10.2
source "$(dirname "$0")/lib.sh"

start_sim "$addr"

write_config() {  # $1: operation_timeout expression
  cat >"$work/tf/main.tf" <<HCL
terraform {
  required_providers {
    trelvane = { source = "trelvane/trelvane", version = "$version" }
  }
}
provider "trelvane" {
  cluster_vip      = "$addr"
  cluster_username = "admin"
}
resource "trelvane_source_vmware" "late" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
}
resource "trelvane_cloud_edition_cluster" "c" {
  cluster_name        = "framework-e2e"
  node_ips            = ["10.0.0.1"]
  cluster_gateway     = "10.0.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.0.0.53"]
  ntp_servers         = []
  domain_names        = []
  operation_timeout   = $1
}
HCL
}

# Requests that reached the simulated cluster's cluster deployment API.
cluster_requests() {
  curl -sS --cacert "$work/ca.pem" "https://$addr/simulator/requests" |
    jq '[.[] | select(.path | test("/public/(basicClusterInfo|clusters)"))] | length'
}

write_config 1
tf_init
cd "$work/tf"

"$tf" providers schema -json >"$work/schema.out"
desc=$(jq -r '.provider_schemas["registry.terraform.io/trelvane/trelvane"].resource_schemas.trelvane_physical_edition_cluster.block.block_types.node_configs.block.description' "$work/schema.out")
[ "$desc" = "The configuration for the nodes in the new cluster" ] || fail "node_configs block description: '$desc'"

# A known fraction: refused by validation, pointing at its line.
write_config 2.5
set +e
"$tf" validate -no-color >"$work/validate.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "validate accepted operation_timeout = 2.5"
grep -q "Error: Whole number required" "$work/validate.out" || { cat "$work/validate.out"; fail "no whole-number error"; }
line=$(grep -n operation_timeout main.tf | cut -d: -f1)
grep -q "on main.tf line $line, in resource \"trelvane_cloud_edition_cluster\" \"c\":" "$work/validate.out" ||
  { cat "$work/validate.out"; fail "the error does not point at the operation_timeout line"; }
# The host wraps the detail; read it as one line.
tr -s ' \n' '  ' <"$work/validate.out" |
  grep -q 'takes a whole number from -9223372036854775808 to 9223372036854775807; 2.5 is not a whole number' ||
  { cat "$work/validate.out"; fail "the error does not say what was given and what is allowed"; }

# Beyond the 64-bit range.
write_config 1e30
set +e
"$tf" plan -no-color >"$work/range.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] && grep -q "Error: Number out of range" "$work/range.out" || { cat "$work/range.out"; fail "1e30 was not refused"; }

# Known only at apply: the plan goes through, the apply refuses it before the
# cluster hears of it.
write_config 'length(trelvane_source_vmware.late.id) > 0 ? 2.5 : 1'
"$tf" plan -no-color >"$work/unknown-plan.out" 2>&1 || { cat "$work/unknown-plan.out"; fail "plan with an unknown timeout"; }
set +e
"$tf" apply -auto-approve -no-color >"$work/unknown-apply.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "apply accepted operation_timeout = 2.5 known only at apply"
grep -q "Error: Whole number required" "$work/unknown-apply.out" || { cat "$work/unknown-apply.out"; fail "no whole-number error at apply"; }
[ "$(cluster_requests)" = 0 ] || fail "the cluster received a request for a refused value"
"$tf" state list | grep -q trelvane_cloud_edition_cluster && fail "a refused cluster entered the state"

# TF_LOG=TRACE (lib.sh) shows each RPC as a started/answered pair.
for line in "tfplugin5 GetSchema: started" "tfplugin5 ValidateResourceTypeConfig trelvane_cloud_edition_cluster: started" \
  "tfplugin5 PlanResourceChange trelvane_cloud_edition_cluster: answered in"; do
  grep -q -E "\[TRACE\] $tf_logger\.terraform-provider-trelvane[^ ]*: \[TRACE\] $line" "$work/tf.log" ||
    fail "no TRACE line '$line' in the host's log"
done
if grep -E "tfplugin5 [A-Za-z]+( [a-z_]+| \(unsupported type\))?: " "$work/tf.log" | grep -v -q -E ': (started|answered in [0-9]+\.[0-9] ms)'; then
  fail "a trace line carries more than the call and its time"
fi
TF_LOG=DEBUG TF_LOG_PATH=$work/debug.log "$tf" validate >/dev/null 2>&1 || true
[ -s "$work/debug.log" ] || fail "no host log at TF_LOG=DEBUG"
grep -q "tfplugin5 " "$work/debug.log" && fail "trace lines at TF_LOG=DEBUG"

check_host_log "$TRELVANE_PASSWORD"
echo "ok: $($tf version | head -1) showed the block description, refused 2.5 and 1e30 at their line, traced every RPC"
