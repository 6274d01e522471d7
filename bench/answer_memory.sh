#!/usr/bin/env bash
# The provider's peak resident memory against answers too large to keep, and
# on a refresh of many sources at once, through the real Terraform CLI:
#   1. a source's apply whose token request is answered by a gzip bomb (2 GiB
#      unpacked), by 2 GiB of blanks with their length, and by blanks that
#      never end; then one whose source tree never ends (bench/bad_answer_server);
#   2. SOURCES sources (default 1000) registered with -parallelism=50 against
#      trelvane-sim, then three refreshes (terraform plan -parallelism=50),
#      each of whose 1000 reads lists every source with its tree (1.2 MB).
# Every provider process runs under /usr/bin/time (its peak) and under
# `prlimit --as=CAP` (ANSWER_MEMORY_CAP, default 16G), so that a provider
# that does not hold answers to a limit cannot take the machine's memory;
# a cap that low also stops its threads from starting, so ANSWER_MEMORY_PARTS
# ("answers refresh" by default) runs one part at a time.
# Run as root (port 443 of 127.41.9.1 and 127.41.9.2), in a network
# namespace of your own:
#   unshare -n bash -c 'ip link set lo up && bench/answer_memory.sh [BUILD_DIR] [PROVIDER]'
# test-addresses: 127.41.9.1-127.41.9.2
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
provider=${2:-$build/terraform-provider-trelvane}
sim=$build/trelvane-sim
server=$build/bench/bad_answer_server
cap=${ANSWER_MEMORY_CAP:-16G}
n=${SOURCES:-1000}
parts=${ANSWER_MEMORY_PARTS:-answers refresh}
source "$(dirname "$0")/../tests/terraform/lib.sh"
export TF_LOG=  # the host's trace would cost more than the reads
bad=127.41.9.1 good=127.41.9.2
api=/quarnservices/api/v1

mkdir -p "$work/rss"
cp "$provider" "$work/provider.real"
cat >"$plugins/terraform-provider-trelvane_v$version" <<SH
#!/bin/sh
exec prlimit --as=$(numfmt --from=iec "$cap") /usr/bin/time -f '%M' -o "$work/rss/\$\$" "$work/provider.real" "\$@"
SH
chmod +x "$plugins/terraform-provider-trelvane_v$version"
peak() { echo $(($(cat "$work"/rss/* | sort -n | tail -1) / 1024)); rm -f "$work"/rss/*; }
said() { sed 's/^[│╷╵] *//' "$1" | tr -s ' \n' ' '; }

source_config() {  # $1: address, $2: count
  provider_block "$1"
  cat <<HCL
resource "trelvane_source_vmware" "s" {
  count    = $2
  endpoint = "vc-\${count.index}.sim.local"
  username = "administrator@vsphere.local"
}
HCL
}
source_config $bad 1 >"$work/tf/main.tf"
tf_init
cd "$work/tf"

echo "$("$tf" version | head -1), $(nproc) cores, provider $provider, address space capped at $cap"
answers() {
  token='{"accessToken": "bench-token-5f1c", "tokenType": "Bearer"}'
  while IFS='|' read -r mode big what good_calls; do
    mode=$(echo $mode) big=$(echo $big) what=$(echo $what)
    args=()
    [ "$good_calls" = " token, register" ] && args=(POST "$api/public/accessTokens" "$token"
      POST "$api/public/protectionSources/register" '{"id": 26, "name": "vc-0.sim.local"}')
    rm -f "$work/bad-ready"
    "$server" $bad "$mode" "$big" "$work/bad-ca.pem" "$work/bad-ready" "${args[@]}" 2>"$work/bad.log" &
    server_pid=$!
    for _ in $(seq 1 100); do [ -e "$work/bad-ready" ] && break; sleep 0.05; done
    [ -e "$work/bad-ready" ] || { cat "$work/bad.log"; fail "the bad answer server did not start"; }
    cp "$work/bad-ca.pem" "$SSL_CERT_FILE"
    start=$(date +%s%N)
    rc=0
    timeout 300 "$tf" apply -auto-approve -no-color >"$work/bad.out" 2>&1 || rc=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    kill $server_pid; wait $server_pid 2>/dev/null || true
    "$tf" state rm -no-color 'trelvane_source_vmware.s[0]' >/dev/null 2>&1 || true
    # The cause the detail names, else the first error.
    cause=$(said "$work/bad.out" | { grep -o -E '(the answer (is|announces)|[Oo]ut of memory|json:)[^│]*' || true; } | head -1)
    [ -n "$cause" ] || cause=$(said "$work/bad.out" | { grep -o -E 'Error: [^│]*' || true; } | head -1)
    cause=$(echo "$cause" | cut -c1-150)
    echo "  $what: peak $(peak) MiB, exit $rc after $ms ms: $cause"
    grep -h "on the wire" "$work/bad.log" | sed 's/^/    /' || true
  done <<'ROWS'
gzip bomb      | 2147483648 | the token request, a gzip bomb                        |
oversized      | 2147483648 | the token request, 2 GiB of blanks with their length  |
endless chunks | 0          | the token request, blanks without end                 |
endless chunks | 0          | the source tree, blanks without end                   | token, register
ROWS
}

refresh() {
  jq -n --argjson n "$n" '{cluster: {name: "c1", clusterSoftwareVersion: "6.8.1"}, users: [{username: "admin", domain: "LOCAL"}],
    vcenters: [range($n) | {endpoint: "vc-\(.).sim.local", children: [{name: "DC", type: "kDatacenter",
      children: [{name: "esx-\(.)", type: "kHostSystem", children: [{name: "vm-\(.)", type: "kVirtualMachine"}]}]}]}]}' \
    >"$work/seed.json"
  : >"$SSL_CERT_FILE"
  sim_args=(--threads 64)
  start_sim $good "$work/seed.json"
  source_config $good "$n" >main.tf
  timeout 600 "$tf" apply -auto-approve -parallelism=50 >"$work/apply.out" 2>&1 || { tail -20 "$work/apply.out"; fail "apply of $n sources"; }
  echo "  $n sources registered at -parallelism=50: peak $(peak) MiB"
  bytes=$(sim_curl -H "Authorization: Bearer $(sim_token $good)" \
    "https://$good$api/public/protectionSources?includeDatastores=true&includeNetworks=true&includeVMFolders=true&environments=kVMware" | wc -c)
  for i in 1 2 3; do
    start=$(date +%s%N)
    timeout 600 "$tf" plan -parallelism=50 >"$work/plan.out" 2>&1 || { tail -20 "$work/plan.out"; fail "plan"; }
    echo "  refresh $i of $n sources at -parallelism=50 (each read lists $bytes bytes): peak $(peak) MiB, $((($(date +%s%N) - start) / 1000000)) ms"
  done
}

for part in $parts; do "$part"; done
