#!/usr/bin/env bash
# The VMware source resource under the real Terraform CLI, through its shipped
# example against the simulator's built-in seed: register, refresh, no-op
# plan, an update in place, a refused change of the entity type with its
# validation warning, a refresh while the listing fails (the source is kept),
# unregister; then, registered again, a refused unregistration (kept, and the
# error says why) and the destroy of a source unregistered behind Terraform's
# back (it is gone: success); then warnings of values from literals, variables
# and another resource, counted in each command's output. Neither the vCenter
# password nor the CA certificate may reach the host's log.
provider=$1 sim=$2 addr=127.0.13.100
example=$(cd "$(dirname "$0")/../../examples/resources/trelvane_source_vmware" && pwd)/resource.tf
source "$(dirname "$0")/lib.sh"

export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
ca_marker="MIIDe2eCaMarker$RANDOM$RANDOM"
# The built-in seed and one more vCenter, whose source gives values late.
jq '.vcenters += [{"endpoint": "vc03.sim.local", "username": "administrator@vsphere.local"}]' \
  "$(dirname "$0")/../../simulator/seeds/default.json" >"$work/seed.json"
start_sim "$addr" "$work/seed.json"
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
tf_refresh >"$work/refresh.out" 2>&1 || { cat "$work/refresh.out"; fail "refresh"; }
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

# Warnings of values that arrive late, counted in each command's output as
# the host shows them, before it folds repeats of one summary into one
# (Terraform 1.x: its -json diagnostics; 0.13, which has no -json output for
# plan and apply: each warning printed, with the repeats its fold note
# counts).
# Terraform 1.x validates the configuration once in each walk and shows what
# each validation says: before the plan with variables unknown, as it plans,
# and as it applies; the provider adds no copy of its own. Terraform 0.13
# shows the first validation and the apply only, and the provider's apply
# says every check once more, in full. The certificate's warning must not
# show the certificate.
want_warnings() {  # $1: literal, variable or resource; $2: plan or apply
  case "$tf_line $1 $2" in
    "1 literal plan") echo 2 ;;
    "1 literal apply") echo 3 ;;
    "1 variable plan") echo 1 ;;
    "1 variable apply") echo 2 ;;
    "0.13 literal plan") echo 1 ;;
    "0.13 literal apply") echo 2 ;;
    *" plan") echo 0 ;;
    *) echo 1 ;;
  esac
}
warnings_of() {  # $1: output file, $2: summary
  if [ "$tf_line" = 1 ]; then
    jq -R -c 'fromjson? // empty' "$1" |
      jq -s --arg s "$2" '[.[] | select(.type == "diagnostic" and .diagnostic.severity == "warning" and .diagnostic.summary == $s)] | length'
  else
    # Repeats of a summary are folded into its first warning, which ends
    # with "(and N more similar warnings elsewhere)".
    awk -v s="$2" '
      /^Warning: / { cur = substr($0, 10); if (cur == s) n++ }
      /^Error: / { cur = "" }
      /^\(and (one|[0-9]+) more similar warnings? elsewhere\)$/ && cur == s { n += ($2 == "one") ? 1 : $2 }
      END { print n + 0 }' "$1"
  fi
}
output=(-no-color)
[ "$tf_line" = 1 ] && output=(-json)
rm "$work/tf/resource.tf"
for from in literal variable resource; do
  case $from in
    literal) type='"vcenter"' streams=8 ;;
    variable) type=var.vmware_type streams=var.streams ;;
    resource)
      type='"vcenter${substr(trelvane_source_vmware.late.id, 0, 0)}"'
      streams='length(trelvane_source_vmware.late.id) > 0 ? 8 : 9'
      ;;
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
resource "trelvane_source_vmware" "late" {
  endpoint = "vc03.sim.local"
  username = "administrator@vsphere.local"
}
resource "trelvane_source_vmware" "warned" {
  endpoint          = "vc02.sim.local"
  username          = "administrator@vsphere.local"
  vmware_type       = $type
  number_of_streams = $streams
  $cert
}
HCL
  "$tf" plan "${output[@]}" >"$work/warn-plan-$from.out" 2>&1 || { cat "$work/warn-plan-$from.out"; fail "plan, values from a $from"; }
  "$tf" apply -auto-approve "${output[@]}" >"$work/warn-apply-$from.out" 2>&1 ||
    { cat "$work/warn-apply-$from.out"; fail "apply, values from a $from"; }
  for summary in "${summaries[@]}"; do
    for cmd in plan apply; do
      n=$(warnings_of "$work/warn-$cmd-$from.out" "$summary")
      want=$(want_warnings $from $cmd)
      [ "$n" = "$want" ] || { cat "$work/warn-$cmd-$from.out"; fail "$cmd, values from a $from: '$summary' $n times, not $want"; }
    done
  done
  "$tf" destroy -auto-approve >"$work/warn-destroy-$from.out" 2>&1 || { cat "$work/warn-destroy-$from.out"; fail "destroy"; }
done

check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD" "$ca_marker"
grep -q "\[INFO\] Successfully registered VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "provider log lines missing from the host's log"
grep -q "\[INFO\] Successfully unregistered the VMware protection source vc02.sim.local" "$work/tf.log" ||
  fail "no unregistration in the host's log"
echo "ok: $($tf version | head -1) registered, updated, kept and unregistered a VMware source, and destroyed one that was gone"
