#!/usr/bin/env bash
# The VMware source resource under the real Terraform CLI, through its shipped
# example against the simulator's built-in seed: register, refresh, no-op
# plan, an update in place, a refused change of the entity type with its
# validation warning, a refresh while the listing fails (the source is kept),
# unregister; then, registered again, a refused unregistration (kept, and the
# error says why) and the destroy of a source unregistered behind Terraform's
# back (it is gone: success); then warnings of values from literals, variables
# and another resource, once each in plan and apply. Neither the vCenter
# password nor the CA certificate may reach the host's log.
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

"$tf" apply -auto-approve >"$work/again.out" 2>&1 || { cat "$work/again.out"; fail "register again"; }
id=$(id_of)
admin POST faults '{"method": "DELETE", "path": "/public/protectionSources/{id}", "status": 500, "body": {"message": "source locked"}}'
if "$tf" destroy -auto-approve -no-color >"$work/locked.out" 2>&1; then fail "a refused unregistration succeeded"; fi
grep -q "Error: Failed to unregister VMware protection source" "$work/locked.out" || { cat "$work/locked.out"; fail "refusal text"; }
grep -q "source locked" "$work/locked.out" || { cat "$work/locked.out"; fail "the error does not say why"; }
[ "$(id_of)" = "$id" ] || fail "a refused unregistration dropped the source from the state"
admin DELETE faults
sim_curl -X DELETE -H "Authorization: Bearer $(sim_token "$addr")" \
  "https://$addr/quarnservices/api/v1/public/protectionSources/$id" >/dev/null
"$tf" destroy -auto-approve -refresh=false >"$work/gone.out" 2>&1 || { cat "$work/gone.out"; fail "destroy of a source that is gone"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroying a source that is gone"
grep -q "\[WARN\] The VMware protection source $id is already gone from the cluster (404)" "$work/tf.log" ||
  fail "no warning line for the source that was gone"

# Warnings of values that arrive late. Each summary shows once in the plan
# and once in the apply (the host folds repeats of one summary into one
# warning), whether the values are literals, variables, or values of another
# resource, whose warnings first show in the apply, the first command that
# knows them. The certificate's warning must not show the certificate.
rm "$work/tf/resource.tf"
for from in literal variable resource; do
  case $from in
    literal) type='"vcenter"' streams=8 ;;
    variable) type=var.vmware_type streams=var.streams ;;
    resource) type=terraform_data.late.output.type streams=terraform_data.late.output.streams ;;
  esac
  cert=""
  summaries=("Unrecognised vmware_type" "number_of_streams has no effect")
  if [ $from = literal ]; then
    cert="ca_certificate = \"-----BEGIN CERTIFICATE-----\\n$ca_marker\\n-----END CERTIFICATE-----\\n\""
    summaries+=("ca_certificate has no effect")
  fi
  cat >"$work/tf/warn.tf" <<HCL
variable "vmware_type" {
  default = "vcenter"
}
variable "streams" {
  default = 8
}
resource "terraform_data" "late" {
  input = { type = "vcenter", streams = 8 }
}
resource "trelvane_source_vmware" "warned" {
  endpoint          = "vc02.sim.local"
  username          = "administrator@vsphere.local"
  vmware_type       = $type
  number_of_streams = $streams
  $cert
}
HCL
  "$tf" plan -no-color >"$work/warn-plan-$from.out" 2>&1 || { cat "$work/warn-plan-$from.out"; fail "plan, values from a $from"; }
  "$tf" apply -auto-approve -no-color >"$work/warn-apply-$from.out" 2>&1 ||
    { cat "$work/warn-apply-$from.out"; fail "apply, values from a $from"; }
  for summary in "${summaries[@]}"; do
    want=1
    [ $from = resource ] && want=0
    for cmd in plan apply; do
      n=$(grep -c "^Warning: $summary\$" "$work/warn-$cmd-$from.out" || true)
      [ "$n" = "$want" ] || { cat "$work/warn-$cmd-$from.out"; fail "$cmd, values from a $from: '$summary' $n times, not $want"; }
      want=1
    done
  done
  "$tf" destroy -auto-approve >"$work/warn-destroy-$from.out" 2>&1 || { cat "$work/warn-destroy-$from.out"; fail "destroy"; }
done
# Terraform knows a variable first when it validates the configuration
# before the plan, and a value of another resource when it validates it
# before the apply; it shows those warnings, and the plan repeats neither.
for out in warn-plan-variable warn-apply-resource; do
  if grep -q "more similar warning" "$work/$out.out"; then cat "$work/$out.out"; fail "$out: a warning was given twice"; fi
done

check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD" "$ca_marker"
grep -q "\[INFO\] Successfully registered VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "provider log lines missing from the host's log"
grep -q "\[INFO\] Successfully unregistered the VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "no unregistration in the host's log"
echo "ok: $($tf version | head -1) registered, updated, kept and unregistered a VMware source, and destroyed one that was gone"
