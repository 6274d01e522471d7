#!/usr/bin/env bash
# trelvane-api as a process against trelvane-sim as a process on 127.0.16.20:
# a list, calls with a path parameter, a query and a body from standard
# input, a refused password (also when the answer echoes it) and an unknown
# operation. The password must appear in no output.
#   trelvane_api_test.sh TRELVANE_API TRELVANE_SIM
set -euo pipefail
api=$1 sim=$2
addr=127.0.16.20
work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.out "$work"/*.err; do echo "--- $f" >&2; head -c 2000 "$f" >&2; done; exit 1; }

export TRELVANE_SIM_PASSWORD="api-$RANDOM-$RANDOM-secret"
"$sim" --listen "$addr" --ca-out "$work/ca.pem" --ready-file "$work/ready" --request-log "$work/requests.jsonl" \
  --log-secrets 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 1 200); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || { cat "$work/sim.log" >&2; fail "the simulator did not start"; }

export SSL_CERT_FILE=$work/ca.pem TRELVANE_IP=$addr TRELVANE_USERNAME=admin TRELVANE_PASSWORD=$TRELVANE_SIM_PASSWORD

# run NAME EXPECTED_STATUS ARGS...: the tool's output in $work/NAME.out and .err
run() {
  local name=$1 want=$2 rc=0
  shift 2
  "$api" "$@" >"$work/$name.out" 2>"$work/$name.err" <"${stdin:-/dev/null}" || rc=$?
  [ "$rc" = "$want" ] || fail "$name: exit status $rc, expected $want"
}
# last_request FIELD...: those fields of the newest logged request, one per line
last_request() { tail -n 1 "$work/requests.jsonl" | tr ',' '\n'; }

run list 0 list
grep -qE '^  GetVlanById +GET +/public/vlans/\{id\}$' "$work/list.out" || fail "list lacks GetVlanById"
grep -qE '^  CreateCloudCluster +POST +/public/clusters/cloudEdition  \[typed\]$' "$work/list.out" ||
  fail "list lacks the typed CreateCloudCluster"
run list_views 0 list views
# One controller's list is its section of the whole list.
awk '/^VIEWS, /{on=1} on && /^$/{exit} on' "$work/list.out" | cmp -s - "$work/list_views.out" ||
  fail "list views is not the VIEWS section of the whole list"

run path 0 call GetViewByName 'name=my view?x=1'
[ "$(cat "$work/path.out")" = "{}" ] || fail "GetViewByName did not print the answer"
last_request | grep -qxF '"path":"/quarnservices/api/v1/public/views/my%20view%3Fx%3D1"' ||
  fail "the path parameter did not arrive as one escaped segment"

run query 0 call Vlan.GetVlanById id=12 --query includeDetails=true --query tag=a --query tag=b
last_request | grep -qxF '"path":"/quarnservices/api/v1/public/vlans/12"' || fail "GetVlanById went elsewhere"
grep -q '"query":\[\["includeDetails","true"\],\["tag","a"\],\["tag","b"\]\]' <(tail -n 1 "$work/requests.jsonl") ||
  fail "the query did not arrive"

printf '%s' '{"name":"v1","protocolAccess":"kNFSOnly"}' >"$work/body.json"
stdin=$work/body.json run body 0 call CreateView --body -
tail -n 1 "$work/requests.jsonl" | grep -qF '"method":"POST"' || fail "CreateView was not a POST"
tail -n 1 "$work/requests.jsonl" | grep -qF '"body":"{\"name\":\"v1\",\"protocolAccess\":\"kNFSOnly\"}"' ||
  fail "the body from standard input did not arrive unchanged"

run unknown 2 call GetAlertz
grep -qF 'trelvane-api: unknown operation GetAlertz' "$work/unknown.err" || fail "no clear error for an unknown operation"
run missing 2 call GetVlanById
grep -qF 'GetVlanById needs the path parameter id' "$work/missing.err" || fail "no clear error for a missing path parameter"

TRELVANE_PASSWORD=wrong-$TRELVANE_SIM_PASSWORD run refused 1 call GetAlerts
grep -qF "trelvane-api: signing in to $addr as admin failed: Response status code: 401" "$work/refused.err" ||
  fail "a refused password did not say so"
[ ! -s "$work/refused.out" ] || fail "a refused sign-in printed an answer"

# A cluster that echoes the password it refused.
curl -sS --cacert "$work/ca.pem" -X POST "https://$addr/simulator/faults" -d "{\"path\": \"/public/accessTokens\",
  \"status\": 401, \"times\": 1, \"body\": {\"message\": \"bad password wrong-$TRELVANE_SIM_PASSWORD\"}}" >/dev/null
TRELVANE_PASSWORD=wrong-$TRELVANE_SIM_PASSWORD run echoed 1 call GetAlerts
grep -qF 'bad password ********' "$work/echoed.err" || fail "the echoed password was not masked"

for f in "$work"/*.out "$work"/*.err; do
  if grep -qF -- "$TRELVANE_SIM_PASSWORD" "$f"; then fail "the password reached $(basename "$f")"; fi
done
echo "trelvane-api against trelvane-sim: ok"
