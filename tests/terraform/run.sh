#!/usr/bin/env bash
# Drives the shipped provider with the real Terraform (or OpenTofu) CLI against
# trelvane-sim: create, refresh, no-op plan, refused update, destroy, for a
# cloud and a physical edition cluster. Fails on any plan or apply that the
# host only tolerates, and on a secret in the host's log. Exits 77 (skipped)
# when no terraform or tofu is on PATH.
set -euo pipefail
provider=$1 sim=$2 addr=${3:-127.0.0.121} addr2=${4:-127.0.0.122}

tf=""
for c in terraform tofu; do command -v "$c" >/dev/null 2>&1 && { tf=$c; break; }; done
[ -n "$tf" ] || { echo "no terraform or tofu on PATH: skipped"; exit 77; }

work=$(mktemp -d)
sim_pids=()
cleanup() { for p in "${sim_pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/tf.log" ] && grep -n -i -E 'tolerating|inconsistent|invalid' "$work/tf.log" | head -20 >&2; exit 1; }

version=0.1.0
plugins=$work/plugins/registry.terraform.io/trelvane/trelvane/$version/linux_amd64
mkdir -p "$plugins" "$work/tf"
cp "$provider" "$plugins/terraform-provider-trelvane_v$version"

export TRELVANE_SIM_PASSWORD="sim-$RANDOM-$RANDOM-secret"
export TRELVANE_PASSWORD=$TRELVANE_SIM_PASSWORD
export PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD="ipmi-$RANDOM-$RANDOM-secret"
printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}]}\n' >"$work/seed.json"
# One simulated node per cluster: a node forms one cluster at a time. Both
# simulators sign with their own CA; the provider trusts the two.
for a in "$addr" "$addr2"; do
  "$sim" --listen "$a" --seed "$work/seed.json" --ca-out "$work/ca-$a.pem" --ready-file "$work/ready-$a" \
    2>"$work/sim-$a.log" &
  sim_pids+=($!)
done
for a in "$addr" "$addr2"; do
  for _ in $(seq 1 200); do [ -e "$work/ready-$a" ] && break; sleep 0.05; done
  [ -e "$work/ready-$a" ] || { cat "$work/sim-$a.log"; fail "simulator on $a did not start"; }
done
cat "$work/ca-$addr.pem" "$work/ca-$addr2.pem" >"$work/ca.pem"

export SSL_CERT_FILE=$work/ca.pem CHECKPOINT_DISABLE=1 TF_IN_AUTOMATION=1 TF_INPUT=0
export TF_CLI_CONFIG_FILE=$work/empty.tfrc TF_LOG=TRACE TF_LOG_PATH=$work/tf.log
: >"$TF_CLI_CONFIG_FILE"

write_config() {  # $1: dns server of the cloud cluster
  cat >"$work/tf/main.tf" <<HCL
terraform {
  required_providers {
    trelvane = { source = "trelvane/trelvane", version = "$version" }
  }
}
provider "trelvane" {
  cluster_vip      = "$addr"
  cluster_username = "admin"
}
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

cd "$work/tf"
write_config 10.0.0.53
"$tf" init -plugin-dir="$work/plugins" >/dev/null || fail "init"
"$tf" validate >/dev/null || fail "validate"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "create"; }
for r in trelvane_cloud_edition_cluster.c trelvane_physical_edition_cluster.p; do
  id=$("$tf" state show -no-color "$r" | sed -n 's/^ *id *= *"\(.*\)"/\1/p')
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
"$tf" state show -no-color trelvane_cloud_edition_cluster.c | grep -q '"10.0.0.53"' || fail "prior state not kept after refused update"

"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
[ -z "$("$tf" state list)" ] || fail "state not empty after destroy"

if grep -q -i "tolerating it" "$work/tf.log"; then fail "the host tolerated an invalid plan or result"; fi
if grep -q -E "Provider produced (invalid|inconsistent)" "$work/tf.log"; then fail "the host found an invalid plan or result"; fi
for secret in "$TRELVANE_PASSWORD" "$PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD"; do
  if grep -q -F "$secret" "$work/tf.log" "$work"/*.out; then fail "a password reached the host's log or output"; fi
done
grep -q "\[INFO\] Create cloud edition cluster: cloud-e2e" "$work/tf.log" || fail "provider log lines missing from the host's log"
echo "ok: $($tf version | head -1) created, kept, refused an update of, and destroyed a cluster"
