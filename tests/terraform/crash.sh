#!/usr/bin/env bash
# A provider that crashes under the real Terraform CLI: with core files
# allowed (ulimit -c unlimited), the shipped provider gets SIGSEGV while a
# create waits for the cluster's answer. Terraform must report the plug-in as
# crashed and show the provider's trace (Terraform 0.13: log it), and the
# working directory, where a core file would land, must hold none: the
# provider's memory holds every password of the run.
provider=$1 sim=$2 addr=127.42.0.20
source "$(dirname "$0")/lib.sh"

ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
start_sim "$addr"
curl -sS -f -o /dev/null --cacert "$work/ca.pem" -X POST -H 'Content-Type: application/json' \
  -d '{"method": "POST", "path": "/public/protectionSources/register", "action": "pass", "delayMs": 60000}' \
  "https://$addr/simulator/faults"
source_config "$addr" >"$work/tf/main.tf"
tf_init
cd "$work/tf"

"$tf" apply -auto-approve -no-color >"$work/apply.out" 2>&1 &
tf_pid=$!
# The registration has reached the cluster: the create is waiting for it.
for _ in $(seq 1 300); do
  sim_curl "https://$addr/simulator/requests" | jq -e 'any(.[]; .path | endswith("/register"))' >/dev/null && break
  sleep 0.1
done
# The provider among terraform's descendants (Terraform 0.13 runs itself
# again as a child, which starts the plug-ins).
plugin="" procs=("$tf_pid")
while [ ${#procs[@]} -gt 0 ] && [ -z "$plugin" ]; do
  mapfile -t procs < <(for p in "${procs[@]}"; do pgrep -P "$p" || true; done)
  for p in "${procs[@]}"; do
    if grep -q -a terraform-provider-trelvane "/proc/$p/cmdline" 2>/dev/null; then plugin=$p; fi
  done
done
[ -n "$plugin" ] || { kill "$tf_pid"; fail "no provider process below terraform"; }
kill -SEGV "$plugin"
rc=0
wait "$tf_pid" || rc=$?
[ $rc -ne 0 ] || { cat "$work/apply.out"; fail "the apply succeeded although the provider crashed"; }
# Terraform 0.13 shows no plug-in's trace, only logs it.
shown=$work/apply.out wants=("Stack trace from the terraform-provider-trelvane" "plugin crashed!")
[[ $("$tf" version) == "Terraform v0.13."* ]] && shown=$work/tf.log wants=()
for want in "${wants[@]}" "fatal error: SIGSEGV: segmentation violation" "thread $plugin [crashed]:"; do
  grep -q -F -- "$want" "$shown" || { cat "$work/apply.out"; fail "Terraform does not show '$want'"; }
done
cores=$(find "$work/tf" -maxdepth 1 -name 'core*')
[ -z "$cores" ] || fail "the crash left a core file: $cores"
echo "ok: $($tf version | head -1): a crash showed its trace and left no core file (ulimit -c $(ulimit -c))"
