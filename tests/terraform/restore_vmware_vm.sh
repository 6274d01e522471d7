#!/usr/bin/env bash
# trelvane_restore_vmware_vm under the real Terraform CLI against trelvane-sim's
# built-in seed, through the shipped example: web-01 restored from its backup
# of a minute in Berlin time, a no-op plan, an in-place timeout change that
# sends nothing, a refused second restore under the same name, a running
# restore started without waiting (with a warning that says so) and stopped
# by changing its state, validation warnings, a task listing that fails
# (neither a start nor a stop acts, and the error says why), and a destroy
# that sends nothing.
provider=$1 sim=$2 addr=127.0.15.100
source "$(dirname "$0")/lib.sh"

start_sim "$addr"
admin=https://$addr/simulator
api=https://$addr/quarnservices/api/v1
# Restore tasks end on their first status query and cancellations at once, so
# no wait here sleeps its 30 seconds.
sim_curl -X PUT "$admin/settings" -d '{"restoreQueries": 0, "restoreCancelQueries": 0}' >/dev/null
requests() { sim_curl "$admin/requests" | jq length; }
token=$(sim_token "$addr")
task() {  # $1: task id, $2: jq filter
  sim_curl -H "Authorization: Bearer $token" "$api/public/restore/tasks/$1" | jq -r "$2"
}

example=$(dirname "$0")/../../examples/resources/trelvane_restore_vmware_vm/resource.tf
{ provider_block "$addr"; cat "$example"; } >"$work/tf/main.tf"
tf_init
cd "$work/tf"
"$tf" validate >"$work/validate.out" 2>&1 || { cat "$work/validate.out"; fail "validate"; }
grep -q "Warning" "$work/validate.out" && { cat "$work/validate.out"; fail "the example draws a warning"; }

"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "restore"; }
id=$(state_id trelvane_restore_vmware_vm.example)
[ -n "$id" ] || fail "no identifier in state after the restore"
[ "$(task "$id" .status)" = kFinished ] || fail "task $id did not finish"
[ "$(task "$id" .name)" = restore-web-01 ] || fail "task $id has another name"
# 2020-03-05 07:30 in Berlin is the run that started at 06:30 UTC.
[ "$(task "$id" '.objects | length')" = 1 ] || fail "one object expected"
[ "$(task "$id" '.objects[0].startedTimeUsecs')" = 1583389800000000 ] || fail "restored from another backup"
[ "$(task "$id" .vmwareParameters.prefix)" = restored- ] || fail "prefix not sent"

set +e
"$tf" plan -detailed-exitcode >"$work/plan.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/plan.out"; fail "plan after the restore is not empty (exit $rc)"; }

before=$(requests)
sed -i 's/operation_timeout = 120/operation_timeout = 5/' main.tf
"$tf" apply -auto-approve >"$work/timeout.out" 2>&1 || { cat "$work/timeout.out"; fail "timeout change"; }
grep -q "1 changed, 0 destroyed" "$work/timeout.out" || { cat "$work/timeout.out"; fail "the timeout was not changed in place"; }
[ "$(requests)" = "$before" ] || fail "refresh or update talked to the cluster"

# Another backup under the same name: replaced, and refused while the cluster lists the task.
sed -i 's/2020-03-05 07:30 Europe\/Berlin/2020-03-06 06:30 UTC/' main.tf
set +e
"$tf" apply -auto-approve >"$work/again.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "a second restore named restore-web-01 was not refused"
grep -q "The restore task (restore-web-01) already exists" "$work/again.out" || { cat "$work/again.out"; fail "refusal text"; }

# A restore that keeps running, started without waiting, then stopped.
sim_curl -X PUT "$admin/settings" -d '{"restoreQueries": 100}' >/dev/null
write_long() {  # $1: state, $2: operation_timeout
  { provider_block "$addr"; cat <<HCL; } >main.tf
resource "trelvane_restore_vmware_vm" "long" {
  name              = "restore-everything"
  job_name          = "Web servers"
  state             = "$1"
  operation_timeout = $2
}
HCL
}
write_long start 0
"$tf" apply -auto-approve >"$work/long.out" 2>&1 || { cat "$work/long.out"; fail "whole-run restore"; }
grep -q 'Stopped waiting for the restore task "restore-everything" to finish (at once, as operation_timeout' \
  "$work/long.out" ||
  { cat "$work/long.out"; fail "no warning for a wait that gave up"; }
long=$(state_id trelvane_restore_vmware_vm.long)
[ "$(task "$long" '.objects[0].startedTimeUsecs')" = 1583476200000000 ] || fail "not the latest run"
[ "$(task "$long" .status)" != kFinished ] || fail "the long restore finished already"
write_long stop 1
"$tf" apply -auto-approve >"$work/stop.out" 2>&1 || { cat "$work/stop.out"; fail "stop"; }
[ "$(state_id trelvane_restore_vmware_vm.long)" = "$long" ] || fail "stop did not name the cancelled task"
[ "$(task "$long" .status)" = kCancelled ] || fail "task $long was not cancelled"

sed -i 's/state             = "stop"/state = "Stop"\n  backup_timestamp = "2020-03-05 07:30:00 Europe\/Berlin"/' main.tf
"$tf" validate >"$work/warn.out" 2>&1 || { cat "$work/warn.out"; fail "validate with warnings"; }
grep -q "backup_timestamp never matches a backup" "$work/warn.out" || { cat "$work/warn.out"; fail "no timestamp warning"; }
grep -q "Unrecognised state" "$work/warn.out" || { cat "$work/warn.out"; fail "no state warning"; }
write_long stop 1

# The task listing fails: neither a start nor a stop may act without it.
# Neither waits (operation_timeout 0): one that went on regardless fails the
# counts below at once instead of waiting on the listing for two hours.
count() {  # $1: method, $2: path prefix below the API base
  sim_curl "$admin/requests" | jq --arg m "$1" --arg p "/quarnservices/api/v1$2" \
    '[.[] | select(.method == $m and (.path | startswith($p)))] | length'
}
recovers=$(count POST /public/restore/recover) cancels=$(count PUT /public/restore/tasks/cancel/)
sim_curl -X POST "$admin/faults" -d '{"method": "GET", "path": "/public/restore/tasks", "status": 503, "body": {"message": "maintenance"}}' >/dev/null
cat >>main.tf <<'HCL'
resource "trelvane_restore_vmware_vm" "blind_start" {
  name              = "restore-again"
  job_name          = "Web servers"
  operation_timeout = 0
}
resource "trelvane_restore_vmware_vm" "blind_stop" {
  name              = "restore-everything"
  job_name          = "Web servers"
  state             = "stop"
  operation_timeout = 0
}
HCL
if "$tf" apply -auto-approve -no-color >"$work/blind.out" 2>&1; then fail "a restore went on without the task listing"; fi
[ "$(grep -c "Error: Failed to get the restore tasks from Trelvane cluster" "$work/blind.out")" = 2 ] ||
  { cat "$work/blind.out"; fail "start and stop did not both fail on the listing"; }
grep -q "answered 503: maintenance" "$work/blind.out" || { cat "$work/blind.out"; fail "the error does not say why"; }
[ "$(count POST /public/restore/recover)" = "$recovers" ] || fail "a task was created without the listing"
[ "$(count PUT /public/restore/tasks/cancel/)" = "$cancels" ] || fail "a task was cancelled without the listing"
sim_curl -X DELETE "$admin/faults" >/dev/null
write_long stop 1

before=$(requests)
"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"
[ "$(requests)" = "$before" ] || fail "refresh or destroy talked to the cluster"

check_host_log "$TRELVANE_PASSWORD"
grep -q "\[INFO\] The restore task (restore-web-01) is successful" "$work/tf.log" || fail "provider log lines missing from the host's log"
grep -q "\[INFO\] Successfully cancelled the restore task" "$work/tf.log" || fail "no cancellation in the host's log"
echo "ok: $($tf version | head -1) restored a VM, refused a duplicate, stopped a restore and destroyed without a request"
