#!/usr/bin/env bash
# How long a request waits on a cluster that accepted it and then says
# nothing: trelvane-sim holds the answer to GET /public/basicClusterInfo for
# longer than the request layer's 300-second limit on an answer's headers,
# and trelvane-api (the provider's client library) must give up at that
# limit. Takes about five minutes; run it as root (port 443 of 127.0.18.210):
#   ip netns exec NAME bench/stall.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
addr=127.0.18.210
work=$(mktemp -d)
trap 'kill $sim_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export TRELVANE_SIM_PASSWORD="stall-$RANDOM" SSL_CERT_FILE=$work/ca.pem
"$build/trelvane-sim" --listen $addr --ca-out "$work/ca.pem" --ready-file "$work/ready" 2>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 1 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
curl -sS --fail --cacert "$work/ca.pem" -X POST "https://$addr/simulator/faults" \
  -d '{"method": "GET", "path": "/public/basicClusterInfo", "delayMs": 330000}' >/dev/null
start=$(date +%s)
set +e
TRELVANE_IP=$addr TRELVANE_USERNAME=admin TRELVANE_PASSWORD=$TRELVANE_SIM_PASSWORD \
  timeout 400 "$build/trelvane-api" call GetBasicClusterInfo >"$work/out" 2>&1
rc=$?
set -e
elapsed=$(($(date +%s) - start))
echo "GetBasicClusterInfo against a 330 s silence: exit $rc after ${elapsed} s: $(tail -1 "$work/out")"
[ $rc -ne 124 ] && [ $rc -ne 0 ] && [ $elapsed -ge 295 ] && [ $elapsed -le 320 ]
