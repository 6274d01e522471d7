#!/usr/bin/env bash
# Write-only secrets under the real Terraform CLI: a VMware source with
# password_wo and a physical edition cluster with ipmi_password_wo, both
# given through ephemeral variables. Under Terraform 1.11 and later the
# cluster receives each secret, while the state, the saved plan and the
# TRACE log hold no trace of them; a plan with the same version is empty,
# even with another secret, and a new password_wo_version sends the new
# secret in an update. An older Terraform (0.13, or 1.x before 1.11), which
# cannot keep a value out of the state, is refused the configuration when
# it validates it, before anything is sent.
provider=$1 sim=$2 addr=127.45.2.1 node=127.45.2.2
source "$(dirname "$0")/lib.sh"

sim_args=(--log-secrets)  # the request log keeps the passwords the cluster received
start_sim "$addr"
printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}]}\n' >"$work/node.json"
start_sim "$node" "$work/node.json"
sent() {  # $1: address, $2: method, $3: jq test of the path, $4: text the body must hold; prints the count
  sim_curl "https://$1/simulator/requests" |
    jq --arg m "$2" --arg p "$3" --arg t "$4" '[.[] | select(.method == $m and (.path | test($p)) and (.body | contains($t)))] | length'
}
vc1="vc-wo-$RANDOM-$RANDOM-first" vc2="vc-wo-$RANDOM-$RANDOM-second" ipmi="ipmi-wo-$RANDOM-$RANDOM"

resources() {  # $1: the source's password_wo, $2: the cluster's ipmi_password_wo
  cat <<HCL
provider "trelvane" {
  alias            = "node"
  cluster_vip      = "$node"
  cluster_username = "admin"
}
resource "trelvane_source_vmware" "wo" {
  endpoint            = "vc02.sim.local"
  username            = "administrator@vsphere.local"
  password_wo         = $1
  password_wo_version = var.password_version
}
resource "trelvane_physical_edition_cluster" "wo" {
  provider                 = trelvane.node
  cluster_name             = "physical-wo"
  virtual_ips              = ["10.2.0.100"]
  virtual_ip_hostname      = "physical-wo-vip"
  cluster_gateway          = "10.2.0.254"
  cluster_subnet_mask      = "255.255.255.0"
  dns_servers              = ["10.0.0.53"]
  ntp_servers              = []
  domain_names             = ["example.com"]
  ipmi_gateway             = "10.3.0.254"
  ipmi_subnet_mask         = "255.255.255.0"
  ipmi_username            = "ipmi-admin"
  ipmi_password_wo         = $2
  ipmi_password_wo_version = 1
  operation_timeout        = 0
  node_configs {
    node_ip      = "10.2.0.1"
    node_ipmi_ip = "10.3.0.1"
  }
}
variable "password_version" {
  default = 1
}
HCL
}

# Terraform 1.11 and later say that they can take write-only values.
takes_write_only=0
tf_at_least 1.11.0 && takes_write_only=1

if [ $takes_write_only = 0 ]; then
  { provider_block "$addr"; resources "\"$vc1\"" "\"$ipmi\""; } >"$work/tf/main.tf"
  tf_init
  cd "$work/tf"
  if "$tf" validate -no-color >"$work/validate.out" 2>&1; then cat "$work/validate.out"; fail "validate accepted write-only values"; fi
  for a in password_wo ipmi_password_wo; do
    shows "$work/validate.out" "Error: $a needs Terraform 1.11 or later"
  done
  if "$tf" apply -auto-approve -no-color >"$work/apply.out" 2>&1; then fail "apply accepted write-only values"; fi
  [ "$(sim_curl "https://$addr/simulator/requests" | jq length)" = 0 ] || fail "the cluster heard of a refused configuration"
  [ "$(sim_curl "https://$node/simulator/requests" | jq length)" = 0 ] || fail "the node heard of a refused configuration"
  echo "ok: $($tf version | head -1) was refused write-only values before anything was sent"
  exit 0
fi

{
  provider_block "$addr"
  resources var.vc_password var.ipmi_password
  cat <<'HCL'
variable "vc_password" {
  type      = string
  sensitive = true
  ephemeral = true
}
variable "ipmi_password" {
  type      = string
  sensitive = true
  ephemeral = true
}
HCL
} >"$work/tf/main.tf"
tf_init
cd "$work/tf"
# No trace of `secret` in the state, its backup, the saved plan or anything
# Terraform wrote.
untraced() {  # $1: what was done, $@: secrets
  local what=$1 secret f
  shift
  for secret in "$@"; do
    for f in terraform.tfstate terraform.tfstate.backup; do
      [ -f "$f" ] && grep -q -F -- "$secret" "$f" && fail "$what: a secret is in $f"
    done
    for f in *.tfplan; do
      [ -f "$f" ] && unzip -p "$f" | grep -a -q -F -- "$secret" && fail "$what: a secret is in the plan file $f"
    done
  done
  check_host_log "$TRELVANE_PASSWORD" "$@"
}

export TF_VAR_vc_password=$vc1 TF_VAR_ipmi_password=$ipmi
"$tf" validate -no-color >"$work/validate.out" 2>&1 || { cat "$work/validate.out"; fail "validate"; }
"$tf" plan -no-color -out=create.tfplan >"$work/plan.out" 2>&1 || { cat "$work/plan.out"; fail "plan"; }
"$tf" apply -no-color create.tfplan >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "apply"; }
[ "$(sent "$addr" POST /register "\"password\":\"$vc1\"")" = 1 ] || fail "the cluster did not receive password_wo"
[ "$(sent "$node" POST /physicalEdition "\"ipmiPassword\":\"$ipmi\"")" = 1 ] || fail "the node did not receive ipmi_password_wo"
"$tf" show -json >"$work/state.json"
for r in trelvane_source_vmware.wo:password trelvane_physical_edition_cluster.wo:ipmi_password; do
  [ "$(jq -c --arg a "${r%%:*}" --arg k "${r#*:}" '.values.root_module.resources[] | select(.address == $a) | .values | [.[$k], .[$k + "_wo"]]' "$work/state.json")" = '[null,null]' ] ||
    fail "${r%%:*} stores a password"
done
untraced "create" "$vc1" "$ipmi"

# Another secret under the same version plans nothing.
export TF_VAR_vc_password=$vc2
set +e
"$tf" plan -detailed-exitcode -no-color >"$work/same.out" 2>&1; rc=$?
set -e
[ $rc -eq 0 ] || { cat "$work/same.out"; fail "a plan with the same version is not empty (exit $rc)"; }

# A new version sends the new secret with the update.
"$tf" plan -no-color -var password_version=2 -out=update.tfplan >"$work/bump.out" 2>&1 || { cat "$work/bump.out"; fail "plan of the new version"; }
shows "$work/bump.out" "1 to change"
"$tf" apply -no-color update.tfplan >"$work/update.out" 2>&1 || { cat "$work/update.out"; fail "update"; }
[ "$(sent "$addr" PATCH '/protectionSources/[0-9]+$' "\"password\":\"$vc2\"")" = 1 ] || fail "the update did not send the new password_wo"
untraced "update" "$vc1" "$vc2" "$ipmi"

"$tf" destroy -auto-approve -no-color -var password_version=2 >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
untraced "destroy" "$vc1" "$vc2" "$ipmi"
echo "ok: $($tf version | head -1) sent write-only secrets to the cluster, kept them out of state, plan and log, and sent a new one for a new version"
