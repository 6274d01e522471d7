#!/usr/bin/env bash
# Answers that drip, through the shipped provider under the real Terraform
# CLI against trelvane-sim: one Ctrl-C (SIGINT to Terraform's process group)
# while a request waits on a dripping answer ends the apply within 15 s, the
# callback ending as a Stop during a wait does; and an answer that drips
# with nobody interrupting ends after the stall rule's window with an error
# that says so. That window is a minute unless TRELVANE_ANSWER_STALL_SECONDS
# sets it; here it is 2 s, so the row takes seconds.
provider=$1 sim=$2
source "$(dirname "$0")/lib.sh"

main=127.41.3.1
start_sim "$main"

source_block() {
  cat <<HCL
resource "trelvane_source_vmware" "s" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
  password = "vc-secret"
}
HCL
}
drip() {  # $1: address, $2: method, $3: path
  sim_curl -X POST "https://$1/simulator/faults" \
    -d "{\"method\": \"$2\", \"path\": \"$3\", \"action\": \"drip\", \"times\": 1}" >/dev/null
}

# What drips, the resource, and how the interrupted apply ends: the error or
# warning it shows, and whether the resource is in the state afterwards.
table=$(cat <<'ROWS'
POST /public/protectionSources/register | source  | error: Failed to register Trelvane protection source                                      | none
GET /public/basicClusterInfo            | cluster | warning: Stopped waiting for cloud edition cluster "cloud-c" to form (interrupted by Terraform) | kept
POST /public/accessTokens               | source  | error: Failed to authenticate with Trelvane                                               | none
ROWS
)
cd "$work/tf"
first=1
while IFS='|' read -r request resource outcome state; do
  read -r method path <<<"$request"
  request=$(trim "$request") resource=$(trim "$resource") state=$(trim "$state") outcome=$(trim "$outcome")
  sim_curl -X POST "https://$main/simulator/reset" >/dev/null
  sim_curl -X DELETE "https://$main/simulator/requests" >/dev/null
  {
    provider_block "$main"
    if [ "$resource" = source ]; then source_block; else cloud_cluster c trelvane 10.0.0.53; fi
  } >main.tf
  if [ $first = 1 ]; then tf_init; first=0; fi
  drip "$main" "$method" "$path"
  setsid "$tf" apply -auto-approve -no-color >"$work/interrupted.out" 2>&1 &
  tf_pid=$!
  began=""
  for _ in $(seq 1 300); do
    began=$(sim_curl "https://$main/simulator/requests" |
      jq --arg m "$method" --arg p "/quarnservices/api/v1$path" '[.[] | select(.method == $m and .path == $p)] | length')
    [ "$began" -gt 0 ] && break
    sleep 0.1
  done
  [ "$began" -gt 0 ] || { kill -KILL -- -"$tf_pid"; fail "$request: the request never came"; }
  sleep 1  # well into the drip
  interrupted_at=$(date +%s%N)
  kill -INT -- -"$tf_pid"
  if ! timeout 15 tail --pid="$tf_pid" -f /dev/null; then
    kill -KILL -- -"$tf_pid"
    fail "$request: terraform apply still ran 15 s after one Ctrl-C"
  fi
  wait "$tf_pid" || true
  exit_s=$(seconds_since "$interrupted_at")
  grep -q "Interrupt received" "$work/interrupted.out" || { cat "$work/interrupted.out"; fail "$request: the host saw no interrupt"; }
  kind=${outcome%%:*} want=${outcome#*: }
  # Terraform 0.13 drops what the provider answers to an interrupted apply,
  # errors and warnings alike: there only the exit and the state count.
  if [ "$tf_line" = 1 ]; then
    flat "$work/interrupted.out" | grep -q -i -F -- "$kind: $want" ||
      { cat "$work/interrupted.out"; fail "$request: the apply does not show the $kind: $want"; }
  fi
  in_state=$("$tf" state list | wc -l)
  case $state in
    none) [ "$in_state" = 0 ] || fail "$request: something is in the state" ;;
    kept) [ "$in_state" = 1 ] || fail "$request: the resource is not in the state" ;;
  esac
  echo "$request: Ctrl-C ended the apply after $exit_s s"
  cp "$work/interrupted.out" "$work/interrupted-$(echo "$path" | tr / _).out"
  if [ "$in_state" != 0 ]; then "$tf" destroy -auto-approve >/dev/null 2>&1 || fail "destroy after $request"; fi
done <<<"$table"

# The stall rule: the token request's answer drips one byte a second, and
# nobody interrupts.
sim_curl -X POST "https://$main/simulator/reset" >/dev/null
{ provider_block "$main"; source_block; } >main.tf
drip "$main" POST /public/accessTokens
stall_start=$(date +%s%N)
rc=0
TRELVANE_ANSWER_STALL_SECONDS=2 timeout 60 "$tf" apply -auto-approve -no-color >"$work/stall.out" 2>&1 || rc=$?
stall_s=$(seconds_since "$stall_start")
[ "$rc" = 1 ] || { cat "$work/stall.out"; fail "the dripping token answer: exit $rc"; }
flat "$work/stall.out" | grep -q -F "stalled: less than 1 KiB of it arrived in 2s" ||
  { cat "$work/stall.out"; fail "the dripping token answer did not end as stalled"; }
awk -v s="$stall_s" 'BEGIN { exit !(s >= 2 && s <= 30) }' || fail "the dripping token answer ended after $stall_s s"
echo "POST /public/accessTokens, dripping: the apply failed as stalled after $stall_s s (a window of 2 s)"

check_host_log "$TRELVANE_PASSWORD" vc-secret
echo "ok: $($tf version | head -1): $(echo "$table" | wc -l) interrupted applies, each ended within 15 s of one Ctrl-C; a dripping answer ended after $stall_s s"
