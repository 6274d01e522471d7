#!/usr/bin/env bash
# trelvane_job_run under the real Terraform CLI against trelvane-sim's built-in
# seed, through the shipped example: a run of "Web servers" started and waited
# for, a no-op plan, another run for a new timestamp, a run in progress
# stopped, a warning for a run type the resource does not know, a run the
# cluster lists late (the run before it is not taken for it; Ctrl-C ends the
# wait with a warning and the state keeps the job), a job lookup answered
# with another name only, and a destroy that sends nothing.
provider=$1 sim=$2 addr=127.0.12.100
source "$(dirname "$0")/lib.sh"

start_sim "$addr"
admin=https://$addr/simulator
api=https://$addr/quarnservices/api/v1
# Runs end on their first status query and cancellations at once, so no wait
# here sleeps its 30 seconds.
sim_curl -X PUT "$admin/settings" -d '{"runQueries": 0, "runCancelQueries": 0}' >/dev/null
calls() {  # $1: method, $2: path below the API base
  sim_curl "$admin/requests" | jq --arg m "$1" --arg p "/quarnservices/api/v1$2" '[.[] | select(.method == $m and .path == $p)] | length'
}
token=$(sim_token "$addr")
job=$(sim_curl -H "Authorization: Bearer $token" "$api/public/protectionJobs?names=Web+servers" | jq -r '.[0].id')
[ -n "$job" ] && [ "$job" != null ] || fail "the seed has no job Web servers"
latest_status() {
  sim_curl -H "Authorization: Bearer $token" "$api/public/protectionRuns?jobId=$job" | jq -r '.[0].backupRun.status'
}

{ provider_block "$addr"; cat "$(dirname "$0")/../../examples/resources/trelvane_job_run/resource.tf"; } >"$work/tf/main.tf"
tf_init
cd "$work/tf"
"$tf" validate >"$work/validate.out" 2>&1 || { cat "$work/validate.out"; fail "validate"; }
grep -q "Warning" "$work/validate.out" && { cat "$work/validate.out"; fail "the example draws a warning"; }

"$tf" apply -auto-approve -var backup_requested=first >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "start"; }
id=$(state_id trelvane_job_run.before_upgrade)
[ "$id" = "$job" ] || fail "identifier $id is not the job's ($job)"
[ "$(calls POST "/public/protectionJobs/run/$job")" = 1 ] || fail "one start request expected"
[ "$(latest_status)" = kSuccess ] || fail "the run did not finish"

set +e
"$tf" plan -detailed-exitcode -var backup_requested=first >"$work/plan.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/plan.out"; fail "plan with the same timestamp is not empty (exit $rc)"; }

"$tf" apply -auto-approve -var backup_requested=second >"$work/again.out" 2>&1 || { cat "$work/again.out"; fail "second run"; }
[ "$(calls POST "/public/protectionJobs/run/$job")" = 2 ] || fail "a new timestamp did not start another run"

# A run started elsewhere that keeps running, then stopped by the resource.
sim_curl -X PUT "$admin/settings" -d '{"runQueries": 100}' >/dev/null
sim_curl -X POST -H "Authorization: Bearer $token" "$api/public/protectionJobs/run/$job" -d '{}' >/dev/null
{ provider_block "$addr"; cat <<'HCL'; } >"$work/tf/main.tf"
resource "trelvane_job_run" "before_upgrade" {
  name      = "Web servers"
  timestamp = "stop it"
  state     = "stop"
  run_type  = "regular"
}
HCL
"$tf" apply -auto-approve >"$work/stop.out" 2>&1 || { cat "$work/stop.out"; fail "stop"; }
grep -q "Unrecognised run_type" "$work/stop.out" || { cat "$work/stop.out"; fail "no warning for run_type regular"; }
[ "$(calls POST "/public/protectionRuns/cancel/$job")" = 1 ] || fail "one cancel request expected"
[ "$(latest_status)" = kCanceled ] || fail "the run was not cancelled"

# A run the cluster lists late: the listing still leads with the run before
# it (kCanceled), which must not be judged for the new one. Ctrl-C ends the
# wait; the start is stored with a warning that says so.
sim_curl -X PUT "$admin/settings" -d '{"runQueries": 0, "runListedAfterQueries": 1000}' >/dev/null
cat >>"$work/tf/main.tf" <<'HCL'
resource "trelvane_job_run" "late" {
  name      = "Web servers"
  timestamp = "listed late"
}
HCL
# In a session of its own, so that Ctrl-C can reach the whole process group
# as a terminal would send it (Terraform 0.13 runs itself under a wrapper
# process that does not pass SIGINT on).
setsid "$tf" apply -auto-approve -no-color >"$work/late.out" 2>&1 &
apply_pid=$!
for _ in $(seq 1 300); do grep -q "run has not started yet" "$work/tf.log" && break; sleep 0.1; done
kill -INT -- -"$apply_pid"
set +e
wait "$apply_pid"
set -e
warned "$work/late.out" 'Stopped waiting for the protection job run of "Web servers" to finish (interrupted by Terraform)'
if grep -q "The protection job run is canceled" "$work/late.out"; then fail "the run before the start was judged"; fi
[ "$(state_id trelvane_job_run.late)" = "$job" ] || { cat "$work/late.out"; fail "the interrupted start is not in the state"; }
[ "$(calls POST "/public/protectionJobs/run/$job")" = 4 ] || fail "one more start request expected"

# A job lookup that the cluster answers with another job only starts nothing.
sim_curl -X POST "$admin/faults" -d "$(jq -cn --argjson id "$job" \
  '{method: "GET", path: "/public/protectionJobs", status: 200, body: ([{id: $id, name: "Some other job"}] | tojson)}')" >/dev/null
cat >>"$work/tf/main.tf" <<'HCL'
resource "trelvane_job_run" "other" {
  name              = "Web servers"
  timestamp         = "another job answered"
  operation_timeout = 0  # a start taken wrongly fails the count below at once
}
HCL
if "$tf" apply -auto-approve -no-color >"$work/other.out" 2>&1; then fail "a job of another name was taken"; fi
grep -q "Error: Failed to find the protection job" "$work/other.out" || { cat "$work/other.out"; fail "no not-found error"; }
grep -q '"Some other job"' "$work/other.out" || { cat "$work/other.out"; fail "the error does not say what the cluster answered"; }
[ "$(calls POST "/public/protectionJobs/run/$job")" = 4 ] || fail "a run of another job was requested"
sim_curl -X DELETE "$admin/faults" >/dev/null

before=$(sim_curl "$admin/requests" | jq length)
"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"
[ "$(sim_curl "$admin/requests" | jq length)" = "$before" ] || fail "refresh or destroy talked to the cluster"

check_host_log "$TRELVANE_PASSWORD"
grep -q "\[INFO\] The protection job (Web servers) run is successfull" "$work/tf.log" || fail "provider log lines missing"
grep -q "\[INFO\] The protection job run (Web servers) is stopped successfully" "$work/tf.log" || fail "stop line missing"
echo "ok: $($tf version | head -1) started, repeated and stopped runs of a job"
