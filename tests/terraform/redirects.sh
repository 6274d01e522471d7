#!/usr/bin/env bash
# Redirects that would carry a credential where it must not go, through the
# shipped provider under the real Terraform CLI: a cluster (trelvane-sim on
# 127.41.2.1) answers one request of a source's apply with a redirect to
# plain http on its own address (a listener on port 80 keeps whatever
# reaches it) or with a 307 to another cluster (127.41.2.2). The apply fails
# with an error that names the refused target, and nothing reaches either
# place. A redirect to the same https address is still followed, body and
# all. Nothing Terraform or the provider wrote holds a password or a token.
provider=$1 sim=$2
source "$(dirname "$0")/lib.sh"

home=127.41.2.1 other=127.41.2.2
api=/quarnservices/api/v1
export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
sim_args=(--log-secrets)
start_sim "$home"
start_sim "$other"

# Port 80 of the cluster's address: every connection and every byte sent to it.
: >"$work/plain.log"
python3 - "$home" "$work/plain.log" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 80))
s.listen(16)
while True:
    c, _ = s.accept()
    c.settimeout(2)
    with open(sys.argv[2], "ab") as log:
        log.write(b"connection\n")
        try:
            log.write(c.recv(65536))
        except OSError:
            pass
    c.close()
PY
sim_pids+=($!)

{
  provider_block "$home"
  cat <<HCL
resource "trelvane_source_vmware" "s" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
}
HCL
} >"$work/tf/main.tf"
tf_init
cd "$work/tf"

# The request redirected, the redirect's status and target, and the outcome:
# "refused" (the apply fails with that text in its error, nothing created),
# "warned" (the source is registered, and the read that closes the create
# warns with that text that it could not check it) or "followed" (the source
# is registered).
table=$(cat <<ROWS
POST /public/accessTokens              | 307 | http://$home$api/public/accessTokens                       | refused: refused to follow a redirect (307) from https to "http://$home$api/public/accessTokens"
POST /public/protectionSources/register | 307 | http://admin:pw@$home$api/public/protectionSources/register | refused: refused to follow a redirect (307) from https to "http://********@$home$api/public/protectionSources/register"
GET /public/protectionSources          | 302 | http://$home$api/public/protectionSources                  | warned: refused to follow a redirect (302) from https to "http://$home$api/public/protectionSources"
POST /public/protectionSources/register | 307 | https://$other$api/public/protectionSources/register       | refused: refused to follow a redirect (307) to "https://$other$api/public/protectionSources/register": it would resend the request to another scheme, host or port
POST /public/protectionSources/register | 308 | https://$home$api/public/protectionSources/register        | followed
ROWS
)

while IFS='|' read -r request status target outcome; do
  read -r method path <<<"$request"
  request=$(trim "$request") status=$(trim "$status") target=$(trim "$target") outcome=$(trim "$outcome")
  sim_curl -X POST "https://$home/simulator/reset" >/dev/null
  for a in "$home" "$other"; do sim_curl -X DELETE "https://$a/simulator/requests" >/dev/null; done
  jq -n --arg m "$method" --arg p "$path" --argjson s "$status" --arg t "$target" \
    '{method: $m, path: $p, status: $s, body: "", headers: {Location: $t}, times: 1}' |
    sim_curl -X POST "https://$home/simulator/faults" -d @- >/dev/null
  rc=0
  timeout 120 "$tf" apply -auto-approve -no-color >"$work/apply.out" 2>&1 || rc=$?
  [ $rc -ne 124 ] || fail "$request $status: the apply did not end"
  case $outcome in
    followed)
      [ $rc -eq 0 ] || { cat "$work/apply.out"; fail "$request $status to the same address: not followed"; }
      # The request came twice, the second time as it was the first.
      sent=$(sim_curl "https://$home/simulator/requests" |
        jq -r --arg m "$method" --arg p "$api$path" '[.[] | select(.method == $m and .path == $p) | .body] | "\(length) \(unique | length)"')
      [ "$sent" = "2 1" ] || fail "$request $status: the redirected request was not sent again as it was ($sent)"
      ;;
    warned:*)
      [ $rc -eq 0 ] || { cat "$work/apply.out"; fail "$request $status: the apply failed"; }
      flat "$work/apply.out" | grep -q -F -- "${outcome#warned: }" || { cat "$work/apply.out"; fail "$request $status: no warning that says: ${outcome#warned: }"; }
      ;;
    refused:*)
      [ $rc -ne 0 ] || fail "$request $status to $target: the apply succeeded"
      flat "$work/apply.out" | grep -q -F -- "${outcome#refused: }" ||
        { cat "$work/apply.out"; fail "$request $status: the error does not say: ${outcome#refused: }"; }
      [ -z "$("$tf" state list)" ] || fail "$request $status: a source is in the state"
      ;;
  esac
  if [ -n "$("$tf" state list)" ]; then
    "$tf" destroy -auto-approve >/dev/null 2>&1 || fail "destroy after $request $status"
  fi
  [ ! -s "$work/plain.log" ] || fail "$request $status: something reached port 80: $(head -c 200 "$work/plain.log")"
  [ "$(sim_curl "https://$other/simulator/requests" | jq length)" = 0 ] ||
    fail "$request $status: a request reached the other cluster"
  cp "$work/apply.out" "$work/apply-$(echo "$path" | tr / _)-$status.out"
done <<<"$table"

check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD" "admin:pw"
echo "ok: $($tf version | head -1): $(echo "$table" | wc -l) redirects, each refused or followed as it should be"
