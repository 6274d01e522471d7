#!/usr/bin/env bash
# The cluster resources under the real Terraform CLI: create, refresh, no-op
# plan, refused update and destroy of a cloud and a physical edition cluster,
# each on a simulated node of its own (a node forms one cluster at a time).
provider=$1 sim=$2 addr=127.0.0.121 addr2=127.0.0.122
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

write_config 10.0.0.54
set +e
"$tf" apply -auto-approve >"$work/update.out" 2>&1; rc=$?
set -e
[ $rc -ne 0 ] || fail "update was not refused"
grep -q "Failed to update cloud edition cluster" "$work/update.out" || { cat "$work/update.out"; fail "refusal text"; }
"$tf" state show -no-color trelvane_cloud_edition_cluster.c | grep '"10.0.0.53"' >/dev/null || fail "prior state not kept after refused update"

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"

check_host_log "$TRELVANE_PASSWORD" "$PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD"
grep -q "\[INFO\] Create cloud edition cluster: cloud-e2e" "$work/tf.log" || fail "provider log lines missing from the host's log"
echo "ok: $($tf version | head -1) created, kept, refused an update of, and destroyed a cluster"
