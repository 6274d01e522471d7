#!/usr/bin/env bash
# The VMware protection job under the real Terraform CLI, against
# trelvane-sim's default seed: the reference example is created, refreshed
# (no-op plan), updated in place (policy and objects), refused an object
# outside the searched data center (the error names it), recreated after it
# was deleted behind Terraform's back, and destroyed; and destroyed once more
# after it was deleted behind Terraform's back again (it is gone: success).
provider=$1 sim=$2 addr=127.0.14.100
source "$(dirname "$0")/lib.sh"
example=$(cd "$(dirname "$0")/../.." && pwd)/examples/resources/trelvane_job_vmware/resource.tf

start_sim "$addr"

write_config() {  # $1: sed script applied to the example
  { provider_block "$addr"; sed -e "$1" "$example"; } >"$work/tf/main.tf"
}

job=trelvane_job_vmware.example
attr() { "$tf" state show -no-color "$job" | sed -n "s/^ *$1 *= *\"\(.*\)\"/\1/p"; }
plan_exit() {  # the exit code of a detailed plan
  set +e
  "$tf" plan -detailed-exitcode >"$work/plan.out" 2>&1; local rc=$?
  set -e
  echo $rc
}
no_op_plan() { [ "$(plan_exit)" -eq 0 ] || { cat "$work/plan.out"; fail "plan after $1 is not empty"; }; }
api=https://$addr/quarnservices/api/v1
cluster_job() {  # $1: jq filter applied to the job as the cluster lists it
  sim_curl -H "Authorization: Bearer $(sim_token "$addr")" "$api/public/protectionJobs?ids=$id" | jq -c "$1"
}

write_config ''
tf_init
cd "$work/tf"
"$tf" validate >/dev/null || fail "validate"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "create"; }
id=$(state_id "$job")
[[ "$id" =~ ^[0-9]+$ ]] || fail "no numeric identifier in state after create: '$id'"
[ "$(cluster_job '.[0].sourceIds | length')" = 2 ] || fail "the job does not protect the two named VMs"
gold=$(cluster_job '.[0].policyId')
no_op_plan create

write_config 's/"Gold"/"Bronze"/; s/\["db-01", "app-01"\]/["db-01", "web-02", "test-vm-01"]/'
"$tf" apply -auto-approve >"$work/update.out" 2>&1 || { cat "$work/update.out"; fail "update"; }
grep -q "1 changed" "$work/update.out" || { cat "$work/update.out"; fail "update was not in place"; }
[ "$(state_id "$job")" = "$id" ] || fail "the identifier changed on update"
[ "$(attr policy)" = "Bronze" ] || fail "policy not updated in state"
[ "$(cluster_job '.[0].sourceIds | length')" = 3 ] || fail "the update did not reach the cluster's job"
[ "$(cluster_job '.[0].policyId')" != "$gold" ] || fail "the job's policy did not change on the cluster"
no_op_plan update

# A name the walk cannot find (below the second data center) fails the
# update and keeps the state.
write_config 's/\["db-01", "app-01"\]/["dr-vm-01"]/'
if "$tf" apply -auto-approve >"$work/refused.out" 2>&1; then fail "an object outside the first data center was found"; fi
grep -q "Failed to find all the included protection source objects" "$work/refused.out" ||
  { cat "$work/refused.out"; fail "wrong error for a missing object"; }
grep -q '"dr-vm-01"' "$work/refused.out" || { cat "$work/refused.out"; fail "the error does not name the missing object"; }
[ "$(attr policy)" = "Bronze" ] || fail "a failed update changed the state"

# Deleted on the cluster: the refresh forgets the job and the next apply
# creates it again.
write_config ''
sim_curl -X DELETE -H "Authorization: Bearer $(sim_token "$addr")" -d '{"deleteSnapshots":true}' \
  "$api/public/protectionJobs/$id" >/dev/null
[ "$(plan_exit)" -eq 2 ] || { cat "$work/plan.out"; fail "a job deleted on the cluster is not planned again"; }
grep -q "will be created" "$work/plan.out" || { cat "$work/plan.out"; fail "the plan does not create the job again"; }
"$tf" apply -auto-approve >"$work/recreate.out" 2>&1 || { cat "$work/recreate.out"; fail "create again"; }
[ "$(state_id "$job")" != "$id" ] || fail "the job was not created again"

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"
grep -q "Delete VMware protection job Database servers" "$work/tf.log" || fail "delete not logged"

# Deleted behind Terraform's back, and destroyed without a refresh: the
# delete finds it gone (404) and succeeds.
"$tf" apply -auto-approve >"$work/third.out" 2>&1 || { cat "$work/third.out"; fail "create a third time"; }
id=$(state_id "$job")
sim_curl -X DELETE -H "Authorization: Bearer $(sim_token "$addr")" -d '{"deleteSnapshots":true}' \
  "$api/public/protectionJobs/$id" >/dev/null
"$tf" destroy -auto-approve -refresh=false >"$work/gone.out" 2>&1 || { cat "$work/gone.out"; fail "destroy of a job that is gone"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroying a job that is gone"
grep -q "\[WARN\] The protection job $id is already gone from the cluster (404)" "$work/tf.log" ||
  fail "no warning line for the job that was gone"
check_host_log "$TRELVANE_SIM_PASSWORD"
echo "job_vmware: ok"
