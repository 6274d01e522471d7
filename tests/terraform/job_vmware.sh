#!/usr/bin/env bash
# The VMware protection job under the real Terraform CLI, against
# trelvane-sim's default seed: the reference example is created, refreshed
# (no-op plan), updated in place (policy and objects), and destroyed.
provider=$1 sim=$2 addr=127.0.14.100
source "$(dirname "$0")/lib.sh"
example=$(cd "$(dirname "$0")/../.." && pwd)/examples/resources/trelvane_job_vmware/resource.tf

start_sim "$addr"

write_config() {  # $1: sed script applied to the example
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
  sed -e "$1" "$example" >>"$work/tf/main.tf"
}

job=trelvane_job_vmware.example
attr() { "$tf" state show -no-color "$job" | sed -n "s/^ *$1 *= *\"\(.*\)\"/\1/p"; }
no_op_plan() {
  set +e
  "$tf" plan -detailed-exitcode >"$work/plan.out" 2>&1; local rc=$?
  set -e
  [ $rc -eq 0 ] || { cat "$work/plan.out"; fail "plan after $1 is not empty (exit $rc)"; }
}

write_config ''
tf_init
cd "$work/tf"
"$tf" validate >/dev/null || fail "validate"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "create"; }
id=$(attr id)
[[ "$id" =~ ^[0-9]+$ ]] || fail "no numeric identifier in state after create: '$id'"
no_op_plan create

write_config 's/"Gold"/"Bronze"/; s/\["db-01", "app-01"\]/["db-01", "web-02"]/'
"$tf" apply -auto-approve >"$work/update.out" 2>&1 || { cat "$work/update.out"; fail "update"; }
grep -q "1 changed" "$work/update.out" || { cat "$work/update.out"; fail "update was not in place"; }
[ "$(attr id)" = "$id" ] || fail "the identifier changed on update"
[ "$(attr policy)" = "Bronze" ] || fail "policy not updated in state"
no_op_plan update

# A name the walk cannot find fails the update and keeps the state.
write_config 's/\["db-01", "app-01"\]/["dr-vm-01"]/'
if "$tf" apply -auto-approve >"$work/refused.out" 2>&1; then fail "an object outside the first data center was found"; fi
grep -q "Failed to find all the included protection source objects" "$work/refused.out" ||
  { cat "$work/refused.out"; fail "wrong error for a missing object"; }
[ "$(attr policy)" = "Gold" ] && fail "a failed update changed the state"

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"
grep -q "Delete VMware protection job Database servers" "$work/tf.log" || fail "delete not logged"
check_host_log "$TRELVANE_SIM_PASSWORD"
echo "job_vmware: ok"
