#!/usr/bin/env bash
# Many resources of all seven types at once through the shipped provider under
# the real Terraform CLI, with -parallelism=50: the protection API resources
# (sources, jobs, runs, restores) against one simulator, each cluster edition
# on a simulated node of its own (a node forms one cluster). Every resource is
# created and destroyed without an error, the provider's peak memory stays
# under a bound, and every line the provider logged reached the host whole.
# Then Ctrl-C in the middle of an apply whose runs and restores are still
# waiting: the waits end within a second of the host's Stop, and the next
# apply completes the state.
#
# LOAD_RESOURCES sets the number of resources (default 60, at least 7);
# bench/load.sh runs it with 200 and prints the figures.
provider=$1 sim=$2
total=${LOAD_RESOURCES:-60}
peak_limit_mib=${LOAD_PEAK_LIMIT_MIB:-256}
seed_in=$(cd "$(dirname "$0")/../../simulator/seeds" && pwd)/default.json
source "$(dirname "$0")/lib.sh"
[ "$total" -ge 7 ] || fail "LOAD_RESOURCES must be at least 7"

main=127.0.18.60 cloud=127.0.18.61 virtual=127.0.18.62 physical=127.0.18.63
# 3 clusters; the rest split over the four protection API types.
per=$(((total - 3) / 4))
n_source=$per n_job=$per n_run=$per n_restore=$((total - 3 - 3 * per))

# Each provider process the host starts runs under /usr/bin/time, which
# writes its peak resident memory (KiB) when it ends.
command -v /usr/bin/time >/dev/null || fail "/usr/bin/time is missing (Debian package time)"
mkdir -p "$work/rss"
cp "$provider" "$work/provider.real"
cat >"$plugins/terraform-provider-trelvane_v$version" <<SH
#!/bin/sh
exec /usr/bin/time -f '%M' -o "$work/rss/\$\$" "$work/provider.real" "\$@"
SH
chmod +x "$plugins/terraform-provider-trelvane_v$version"

# The seed: a vCenter to register per source and a job to run per run.
jq --argjson sources "$n_source" --argjson runs "$n_run" '
  .vcenters += [range($sources) | {endpoint: "vc-load-\(.).sim.local", children: [{name: "DC", type: "kDatacenter",
    children: [{name: "esx-\(.)", type: "kHostSystem", children: [{name: "vm-\(.)", type: "kVirtualMachine"}]}]}]}]
  | .jobs += [range($runs) | {name: "load-run-\(.)", policy: "Gold", viewBox: "DefaultStorageDomain",
    parentSource: "vc01.sim.local", sourceNames: ["web-01"], timezone: "UTC"}]' "$seed_in" >"$work/seed.json"
sim_args=(--threads 64)
start_sim "$main" "$work/seed.json"
for a in "$cloud" "$virtual" "$physical"; do start_sim "$a"; done
settings() {  # $1: queries until runs and restores end
  sim_curl -X PUT "https://$main/simulator/settings" -d "{\"runQueries\": $1, \"restoreQueries\": $1}" >/dev/null
}

{
  provider_block "$main"
  for a in cloud virtual physical; do
    printf 'provider "trelvane" {\n  alias            = "%s"\n  cluster_vip      = "%s"\n  cluster_username = "admin"\n}\n' "$a" "${!a}"
  done
  cluster_resources load trelvane.cloud trelvane.virtual trelvane.physical 10.0.0.53
  cat <<HCL
resource "trelvane_source_vmware" "load" {
  count    = $n_source
  endpoint = "vc-load-\${count.index}.sim.local"
  username = "administrator@vsphere.local"
}
resource "trelvane_job_vmware" "load" {
  count             = $n_job
  name              = "load-job-\${count.index}"
  protection_source = "vc01.sim.local"
  policy            = "Gold"
  storage_domain    = "DefaultStorageDomain"
  include           = ["db-01", "app-01"]
}
resource "trelvane_job_run" "load" {
  count     = $n_run
  name      = "load-run-\${count.index}"
  timestamp = "first"
}
variable "round" {
  type = number
}
resource "trelvane_restore_vmware_vm" "load" {
  count    = $n_restore
  name     = "load-restore-\${var.round}-\${count.index}"
  job_name = "Web servers"
  vm_names = ["web-01", "web-02"]
}
HCL
} >"$work/tf/main.tf"

tf_init
cd "$work/tf"
in_state() { "$tf" state list 2>/dev/null | wc -l; }
run_tf() {  # $1: output name, then the command; bounded in time
  local name=$1 rc
  shift
  set +e
  timeout 600 "$tf" "$@" -parallelism=50 >"$work/$name.out" 2>&1
  rc=$?
  set -e
  [ $rc -ne 124 ] || fail "terraform $1 did not end within 600 s"
  return $rc
}

settings 0
start=$(date +%s%N)
export TF_VAR_round=1  # restore tasks stay on the cluster: new names for the second round
run_tf apply apply -auto-approve || { tail -30 "$work/apply.out"; fail "apply of $total resources"; }
apply_s=$(seconds_since "$start")
[ "$(in_state)" = "$total" ] || fail "$(in_state) of $total resources in the state after the apply"
start=$(date +%s%N)
run_tf destroy destroy -auto-approve || { tail -30 "$work/destroy.out"; fail "destroy of $total resources"; }
destroy_s=$(seconds_since "$start")
[ "$(in_state)" = 0 ] || fail "$(in_state) resources left after the destroy"
peak_kib=$(cat "$work"/rss/* | sort -n | tail -1)
peak_mib=$((peak_kib / 1024))

# Ctrl-C while runs and restores wait: they never end on their own now.
settings 1000000
export TF_VAR_round=2
logged=$(wc -l <"$work/tf.log")
setsid "$tf" apply -auto-approve -parallelism=50 >"$work/interrupted.out" 2>&1 &
tf_pid=$!
want_waiting=$((n_run + n_restore < 20 ? n_run + n_restore : 20))
waiting=0
for _ in $(seq 1 600); do
  waiting=$(tail -n +$((logged + 1)) "$work/tf.log" |
    grep -a -c -E "\[INFO\] (Wait for protection job \(.*\) run completion|Wait till restore task is complete)" || true)
  [ "$waiting" -ge "$want_waiting" ] && break
  sleep 0.1
done
[ "$waiting" -gt 0 ] || { kill -KILL -- -"$tf_pid"; fail "no wait began"; }
sleep 1  # into the 30-second sleeps
interrupted_at=$(date +%s%N)
kill -INT -- -"$tf_pid"
set +e
timeout 60 tail --pid="$tf_pid" -f /dev/null
rc=$?
set -e
[ $rc -eq 0 ] || { kill -KILL -- -"$tf_pid"; fail "terraform did not end within 60 s of Ctrl-C"; }
wait "$tf_pid" || true
exit_s=$(seconds_since "$interrupted_at")
grep -q "Interrupt received" "$work/interrupted.out" || { tail "$work/interrupted.out"; fail "the host saw no interrupt"; }
# From the host's Stop to the last answer of a waiting call, per the host's log.
stop_to_last=$(tail -n +$((logged + 1)) "$work/tf.log" | python3 -c '
import re, sys
from datetime import datetime
stop, last = None, None
for line in sys.stdin:
    m = re.match(r"(\S+Z) ", line)
    if not m:
        continue
    t = datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S.%fZ")
    if "tfplugin5 Stop: started" in line and stop is None:
        stop = t
    elif stop and "tfplugin5 ApplyResourceChange" in line and "answered in" in line:
        last = t
print("%.2f" % ((last - stop).total_seconds() if stop and last else -1))
')
[ "$stop_to_last" != -1.00 ] || fail "no Stop, or no call answered after it, in the host's log"
awk -v s="$stop_to_last" 'BEGIN { exit !(s <= 1.0) }' || fail "the waits ended $stop_to_last s after Stop"
kept=$(in_state)

settings 0
run_tf complete apply -auto-approve || { tail -30 "$work/complete.out"; fail "the apply after Ctrl-C"; }
[ "$(in_state)" = "$total" ] || fail "$(in_state) of $total resources in the state after the apply that followed Ctrl-C"
run_tf destroy2 destroy -auto-approve || { tail -30 "$work/destroy2.out"; fail "destroy after Ctrl-C"; }

# Every line the provider wrote reached the host whole: it starts with one
# level tag and holds no second one, and no create lost its log line.
bad=$(grep -a 'provider\.terraform-provider-trelvane[^:]*: ' "$work/tf.log" |
  sed 's/^.*provider\.terraform-provider-trelvane[^:]*: //' |
  grep -a -v -E '^\[(INFO|WARN|ERROR|TRACE|DEBUG)\] ' ; true)
[ -z "$bad" ] || { echo "$bad" | head -5; fail "a provider line without its level tag in the host's log"; }
if grep -a 'provider\.terraform-provider-trelvane[^:]*: \[' "$work/tf.log" |
  grep -a -q -E ': \[(INFO|WARN|ERROR|TRACE|DEBUG)\] .*\[(INFO|WARN|ERROR|TRACE|DEBUG)\] '; then
  fail "two provider lines ran into one"
fi
[ "$(grep -a -c "\[INFO\] Successfully registered VMware protection source vc-load-" "$work/tf.log")" -ge "$n_source" ] ||
  fail "a registration's log line is missing"
[ "$peak_mib" -le "$peak_limit_mib" ] || fail "the provider's peak memory was $peak_mib MiB (limit $peak_limit_mib)"
check_host_log "$TRELVANE_PASSWORD"
echo "ok: $($tf version | head -1): $total resources ($n_source sources, $n_job jobs, $n_run runs, $n_restore restores, 3 clusters), -parallelism=50, $(nproc) cores: apply ${apply_s} s, destroy ${destroy_s} s, provider peak ${peak_mib} MiB; Ctrl-C: exit after ${exit_s} s, waits ended ${stop_to_last} s after Stop, $kept kept, then completed"
