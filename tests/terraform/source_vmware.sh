#!/usr/bin/env bash
# The VMware source resource under the real Terraform CLI, through its shipped
# example against the simulator's built-in seed: register, refresh, no-op
# plan, an update in place, a refused change of the entity type with its
# validation warning, a refresh while the listing fails (the source is kept),
# unregister. Neither the vCenter password nor the CA certificate may reach
# the host's log.
provider=$1 sim=$2 addr=127.0.13.100
example=$(cd "$(dirname "$0")/../../examples/resources/trelvane_source_vmware" && pwd)/resource.tf
source "$(dirname "$0")/lib.sh"

export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
ca_marker="MIIDe2eCaMarker$RANDOM$RANDOM"
start_sim "$addr"
admin() {  # $1: method, $2: admin path, $3: JSON body
  curl -sS -f --cacert "$work/ca.pem" -X "$1" -H 'Content-Type: application/json' -d "${3:-}" \
    "https://$addr/simulator/$2" >/dev/null
}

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
HCL
cp "$example" "$work/tf/resource.tf"
override() {  # $1: attribute lines that replace the example's
  printf 'resource "trelvane_source_vmware" "example" {\n%s\n}\n' "$1" >"$work/tf/resource_override.tf"
}
id_of() { state_id trelvane_source_vmware.example; }
attr_of() { "$tf" state show -no-color trelvane_source_vmware.example | sed -n "s/^ *$1 *= *//p"; }

tf_init
cd "$work/tf"
"$tf" validate >/dev/null || fail "validate"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "register"; }
id=$(id_of)
[ -n "$id" ] || fail "no identifier in state after registering"

set +e
"$tf" plan -detailed-exitcode >"$work/plan.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/plan.out"; fail "plan after register is not empty (exit $rc)"; }

override "  cap_streams_per_datastore = true
  number_of_streams         = 4
  enable_ssl_verification   = true
  ca_certificate            = \"-----BEGIN CERTIFICATE-----\\n$ca_marker\\n-----END CERTIFICATE-----\\n\""
"$tf" apply -auto-approve >"$work/update.out" 2>&1 || { cat "$work/update.out"; fail "update"; }
[ "$(id_of)" = "$id" ] || fail "the identifier changed on update"
[ "$(attr_of number_of_streams)" = "4" ] || fail "number_of_streams not updated"

override '  vmware_type = "vcenter"'
set +e
"$tf" apply -auto-approve >"$work/type.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "a changed vmware_type was not refused"
grep -q "Unrecognised vmware_type" "$work/type.out" || { cat "$work/type.out"; fail "no validation warning"; }
grep -q "Can't update vmware type of the protection source" "$work/type.out" || { cat "$work/type.out"; fail "refusal text"; }
[ "$(attr_of vmware_type)" = '"VCenter"' ] || fail "prior vmware_type not kept after the refused update"
[ "$(attr_of number_of_streams)" = "4" ] || fail "prior settings not kept after the refused update"

rm "$work/tf/resource_override.tf"
admin POST faults '{"method": "GET", "path": "/public/protectionSources", "status": 503}'
"$tf" apply -refresh-only -auto-approve >"$work/refresh.out" 2>&1 || { cat "$work/refresh.out"; fail "refresh"; }
[ "$(id_of)" = "$id" ] || fail "a failed listing made Terraform forget the source"
admin DELETE faults

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "unregister"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"

check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD" "$ca_marker"
grep -q "\[INFO\] Successfully registered VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "provider log lines missing from the host's log"
grep -q "\[INFO\] Successfully unregistered the VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "no unregistration in the host's log"
echo "ok: $($tf version | head -1) registered, updated, kept and unregistered a VMware source"
