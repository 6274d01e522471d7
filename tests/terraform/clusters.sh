#!/usr/bin/env bash
# The cluster resources under the real Terraform CLI: create, refresh, no-op
# plan, refused update and destroy of a cloud and a physical edition cluster,
# each on a simulated node of its own (a node forms one cluster at a time); a
# refresh during maintenance, which warns and keeps the state; creates whose
# wait gave up (no budget, Ctrl-C), which keep the forming cluster, and its
# destroy where the node never formed it; and the causes that errors name
# (refused token, no connection, untrusted certificate, refused create).
provider=$1 sim=$2 addr=127.0.0.121 addr2=127.0.0.122
forming=127.0.23.1 busy=127.0.23.2 node=127.0.23.3 nothing=127.0.23.4 untrusted=127.0.23.5
source "$(dirname "$0")/lib.sh"

export PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD="ipmi-$RANDOM-$RANDOM-secret"
printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}]}\n' >"$work/seed.json"
start_sim "$addr" "$work/seed.json"
start_sim "$addr2" "$work/seed.json"

write_config() {  # $1: dns server of the cloud cluster
  provider_block "$addr" >"$work/tf/main.tf"
  cat >>"$work/tf/main.tf" <<HCL
provider "trelvane" {
  alias            = "second"
  cluster_vip      = "$addr2"
  cluster_username = "admin"
}
resource "trelvane_cloud_edition_cluster" "c" {
  cluster_name        = "cloud-e2e"
  node_ips            = ["10.0.0.2", "10.0.0.1"]
  cluster_gateway     = "10.0.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["$1"]
  ntp_servers         = []
  domain_names        = ["example.com"]
  operation_timeout   = 1
}
resource "trelvane_physical_edition_cluster" "p" {
  provider            = trelvane.second
  cluster_name        = "physical-e2e"
  cluster_gateway     = "10.1.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["10.1.0.53"]
  ntp_servers         = ["ntp.example.com"]
  domain_names        = ["example.com"]
  virtual_ips         = ["10.1.0.100"]
  virtual_ip_hostname = "physical-e2e-vip"
  ipmi_gateway        = "10.2.0.254"
  ipmi_subnet_mask    = "255.255.255.0"
  ipmi_username       = "ipmi-admin"
  operation_timeout   = 1
  node_configs {
    node_ip      = "10.1.0.1"
    node_ipmi_ip = "10.2.0.1"
  }
  node_configs {
    node_ip      = "10.1.0.2"
    node_ipmi_ip = "10.2.0.2"
  }
}
HCL
}

write_config 10.0.0.53
tf_init
cd "$work/tf"
"$tf" validate >/dev/null || fail "validate"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "create"; }
for r in trelvane_cloud_edition_cluster.c trelvane_physical_edition_cluster.p; do
  id=$(state_id "$r")
  [ -n "$id" ] || fail "no identifier in state after creating $r"
done

set +e
"$tf" plan -detailed-exitcode >"$work/plan.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/plan.out"; fail "plan after create is not empty (exit $rc)"; }
if grep -q "Warning" "$work/plan.out"; then cat "$work/plan.out"; fail "plan after create warns"; fi

# The node is in maintenance: the refresh cannot check the cluster, keeps it
# and says so, so that a drift check does not pass in silence.
sim_curl -X POST "https://$addr/simulator/faults" -d "{\"method\": \"GET\", \"path\": \"/public/basicClusterInfo\",
  \"status\": 503, \"body\": {\"message\": \"maintenance until 06:00, ask admin/$TRELVANE_PASSWORD\"}}" >/dev/null
set +e
"$tf" plan -detailed-exitcode -no-color >"$work/plan-503.out" 2>&1; rc=$?
set -e
sim_curl -X DELETE "https://$addr/simulator/faults" >/dev/null
[ $rc -eq 0 ] || { cat "$work/plan-503.out"; fail "plan during maintenance is not empty (exit $rc)"; }
warned "$work/plan-503.out" 'Could not check cloud edition cluster "cloud-e2e"' \
  'Could not check cloud edition cluster "cloud-e2e"; the state was kept as it was'
if [ "$tf_line" = 1 ]; then
  shows "$work/plan-503.out" "the cluster at $addr answered 503: maintenance until 06:00, ask admin/********."
  shows "$work/plan-503.out" "The state was kept as it was"
fi

write_config 10.0.0.54
set +e
"$tf" apply -auto-approve >"$work/update.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "update was not refused"
grep -q "Failed to update cloud edition cluster" "$work/update.out" || { cat "$work/update.out"; fail "refusal text"; }
"$tf" state show -no-color trelvane_cloud_edition_cluster.c | grep '"10.0.0.53"' >/dev/null || fail "prior state not kept after refused update"

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"

# Waits that gave up. The node at $forming forms its cluster only after three
# queries and the create has no budget; the one at $busy never forms its
# cluster, and Ctrl-C ends the create's wait. Each create succeeds with a
# warning and the identifier; the refreshes that follow keep the clusters
# (the nodes answer without a name while they form), so the next apply asks
# no node to form a cluster again, which a busy node would refuse.
seed() { printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}], "settings": {"clusterFormQueries": %s}}\n' "$1"; }
seed 3 >"$work/forming.json"
seed 1000000 >"$work/busy.json"
start_sim "$forming" "$work/forming.json"
start_sim "$busy" "$work/busy.json"
{
  provider_block "$forming"
  printf 'provider "trelvane" {\n  alias            = "busy"\n  cluster_vip      = "%s"\n  cluster_username = "admin"\n}\n' "$busy"
  cloud_cluster f trelvane 10.0.0.53 0
  cloud_cluster i trelvane.busy 10.0.0.53 1
} >"$work/tf/main.tf"
logged=$(wc -l <"$work/tf.log")
setsid "$tf" apply -auto-approve -no-color >"$work/gave-up.out" 2>&1 &
tf_pid=$!
for _ in $(seq 1 300); do
  tail -n +$((logged + 1)) "$work/tf.log" | grep -q "Create request for cloud edition cluster (cloud-i) successful" && break
  sleep 0.1
done
sleep 0.5  # into the first 30-second sleep
kill -INT -- -"$tf_pid"
set +e
timeout 60 tail --pid="$tf_pid" -f /dev/null || { kill -KILL -- -"$tf_pid"; fail "terraform did not end after Ctrl-C"; }
wait "$tf_pid"
set -e
shows "$work/gave-up.out" 'Warning: Stopped waiting for cloud edition cluster "cloud-f" to form (at once, as operation_timeout allows no wait)'
shows "$work/gave-up.out" "The cluster has not formed yet."
warned "$work/gave-up.out" 'Stopped waiting for cloud edition cluster "cloud-i" to form (interrupted by Terraform)' \
  'Stopped waiting for cloud edition cluster "cloud-i" to form (interrupted by Terraform); it may still be going on'
for r in f i; do
  [ -n "$(state_id trelvane_cloud_edition_cluster.$r)" ] || fail "no identifier in state for the forming cluster $r"
done
set +e
"$tf" plan -detailed-exitcode -no-color >"$work/plan-forming.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/plan-forming.out"; fail "plan while the clusters form is not empty (exit $rc)"; }
for r in f i; do
  warned "$work/plan-forming.out" "The cloud edition cluster \"cloud-$r\" has not formed yet" \
    "cloud edition cluster \"cloud-$r\" has not formed yet; the resource is kept"
done
"$tf" apply -auto-approve -no-color >"$work/apply-forming.out" 2>&1 || { cat "$work/apply-forming.out"; fail "apply while the clusters form"; }
shows "$work/apply-forming.out" "Resources: 0 added, 0 changed, 0 destroyed"
for a in "$forming" "$busy"; do
  posts=$(sim_curl "https://$a/simulator/requests" | jq '[.[] | select(.method == "POST" and (.path | endswith("/cloudEdition")))] | length')
  [ "$posts" = 1 ] || fail "the node at $a was asked $posts times to form a cluster"
done
# The fourth query at $forming sees its cluster formed.
"$tf" plan -detailed-exitcode -no-color >"$work/plan-formed.out" 2>&1 || { cat "$work/plan-formed.out"; fail "plan once formed"; }
if grep -q 'cloud-f" has not formed' "$work/plan-formed.out"; then fail "the formed cluster is still said to be forming"; fi
warned "$work/plan-formed.out" 'The cloud edition cluster "cloud-i" has not formed yet' \
  'cloud edition cluster "cloud-i" has not formed yet; the resource is kept'
# The destroy of the formed cluster, and of the one the node at $busy never
# formed: that node refuses it (404), and the destroy succeeds all the same,
# with a warning that says so and what to check.
"$tf" destroy -auto-approve -no-color >"$work/destroy-formed.out" 2>&1 || { cat "$work/destroy-formed.out"; fail "destroy of the formed and the forming cluster"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after the destroy of the formed and the forming cluster"
shows "$work/destroy-formed.out" 'Warning: Stopped waiting for cloud edition cluster "cloud-f" to dissolve (at once, as operation_timeout allows no wait)'
shows "$work/destroy-formed.out" "Terraform removes the resource from its state all the same"
shows "$work/destroy-formed.out" 'Warning: The cloud edition cluster "cloud-i" was never formed'
shows "$work/destroy-formed.out" "the cluster at $busy answered 404: The node is not part of a formed cluster"
shows "$work/destroy-formed.out" "The node may still be forming it"

# The causes the errors name, shown by Terraform beside the fixed sentence:
# the token refused, no connection, an untrusted certificate, and a create
# refused with an answer that repeats the IPMI password.
start_sim "$node" "$work/seed.json"
start_sim "$untrusted" "$work/seed.json" untrusted
sim_curl -X POST "https://$node/simulator/faults" -d "{\"method\": \"POST\", \"path\": \"/public/clusters/physicalEdition\",
  \"status\": 500, \"body\": {\"message\": \"no IPMI access with $PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD\"}}" >/dev/null
{
  provider_block "$node"
  printf 'provider "trelvane" {\n  alias            = "%s"\n  cluster_vip      = "%s"\n  cluster_username = "admin"\n%b}\n' \
    denied "$node" '  cluster_password = "not-the-password"\n' nothing "$nothing" "" untrusted "$untrusted" ""
  cloud_cluster denied trelvane.denied 10.0.0.53 0
  cloud_cluster nothing trelvane.nothing 10.0.0.53 0
  cloud_cluster untrusted trelvane.untrusted 10.0.0.53 0
  cluster_resources refused trelvane trelvane trelvane 10.0.0.53 0 | sed -n '/trelvane_physical_edition_cluster/,$p'
} >"$work/tf/main.tf"
set +e
"$tf" apply -auto-approve -no-color >"$work/causes.out" 2>&1; rc=$?
set -e
[ $rc -eq 1 ] || { cat "$work/causes.out"; fail "apply with failing requests exited with $rc"; }
shows "$work/causes.out" "Error: Failed to authenticate with Trelvane"
shows "$work/causes.out" "the cluster at $node answered 401: Invalid username or password"
shows "$work/causes.out" "could not connect to $nothing:443: connection refused"
shows "$work/causes.out" "the certificate of the cluster at $untrusted is not trusted"
shows "$work/causes.out" "Error: Failed to create physical edition cluster"
shows "$work/causes.out" "the cluster at $node answered 500: no IPMI access with ********"
[ "$(grep -c "Error: Failed to authenticate with Trelvane" "$work/causes.out")" = 3 ] || { cat "$work/causes.out"; fail "not three sign-in errors"; }

check_host_log "$TRELVANE_PASSWORD" "$PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD"
grep -q "\[INFO\] Create cloud edition cluster: cloud-e2e" "$work/tf.log" || fail "provider log lines missing from the host's log"
echo "ok: $($tf version | head -1) created, kept, refused an update of, and destroyed a cluster; kept it through maintenance, kept clusters whose wait gave up, destroyed one never formed, and named the causes of errors"
