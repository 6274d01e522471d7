# Shared by the end-to-end scripts of this folder, each of which drives the
# shipped provider with the real Terraform (or OpenTofu) CLI against
# trelvane-sim. A script sets `provider` and `sim` (its two arguments) and
# sources this file, which finds the CLI (exit 77, skipped, without one),
# makes a work directory with the provider in a plugin directory and an empty
# CLI configuration, and sets TF_LOG=TRACE into $work/tf.log.
#
# The CLI is $TERRAFORM when set; with TRELVANE_HOST_LINE=0.13 (how ctest runs
# the 0.13 registrations) it is Terraform 0.13.7 from $TRELVANE_TERRAFORM_013,
# else ../shared/hosts/terraform-0.13.7/terraform beside the repository;
# otherwise terraform or tofu from PATH. $tf is the CLI, $tf_version its
# version ("1.11.4") and $tf_line its line: "0.13" for Terraform 0.13 and
# 0.14, "1" for later ones; $tf_logger is the name the host logs the
# provider's lines under ("plugin" on 0.13, "provider" on 1.x), before
# ".terraform-provider-trelvane". Then:
#   needs_terraform_1 REASON        under Terraform 0.13, says that the script
#                                   runs under 1.x only and why, and exits 77
#   tf_at_least VERSION             whether the CLI is VERSION ("1.5.0") or
#                                   later
#   tf_refresh ARGS...              refreshes the state (0.13: terraform
#                                   refresh; 1.x: apply -refresh-only)
#   flat OUT                        the human output OUT as one line, box and
#                                   line breaks removed
#   shows OUT TEXT                  fails unless the human output OUT shows
#                                   TEXT (box and line breaks removed)
#   warned OUT SUMMARY [LOG]        a warning that Terraform 0.13 drops (of a
#                                   refresh, or of the apply of a resource
#                                   that Ctrl-C interrupted): 1.x shows
#                                   "Warning: SUMMARY" in OUT, 0.13 has only
#                                   the provider's log line "[WARN] LOG"
#                                   (default: SUMMARY)
#   start_sim ADDRESS [SEED_FILE] [untrusted]
#                                   trelvane-sim on ADDRESS:443; its CA joins
#                                   $work/ca.pem (SSL_CERT_FILE) unless
#                                   "untrusted" is given
#   sim_curl ARGS...                curl trusting the simulators' CA, failing
#                                   on an HTTP error status
#   sim_token ADDRESS               an access token of the seed's admin from
#                                   the simulator on ADDRESS
#   state_id RESOURCE               the identifier of RESOURCE in the state
#   provider_block ADDRESS          prints the terraform block and a provider
#                                   block for the simulator on ADDRESS
#   source_config ADDRESS           prints the blocks of provider_block and a
#                                   trelvane_source_vmware "vc" of the seed's
#                                   vCenter vc02.sim.local
#   tf_init                         terraform init from the plugin directory
#   check_host_log SECRET...        fails on a result the host only tolerated
#                                   or found invalid, on a call of a service the
#                                   plug-in does not serve, and on any SECRET in the
#                                   host's log or the saved outputs ($work/*.out)
#   fail MESSAGE                    prints MESSAGE and the suspicious log lines
#   trim TEXT                       TEXT without its leading and trailing blanks
#                                   (a cell of a table of cases)
#   seconds_since NANOSECONDS       the seconds since `date +%s%N` said
#                                   NANOSECONDS, to a tenth
#   cloud_cluster NAME P DNS [TIMEOUT]
#                                   prints a cloud edition cluster NAME on the
#                                   provider P, with DNS server DNS
#   cluster_resources NAME P1 P2 P3 DNS [TIMEOUT]
#                                   prints a cloud, a virtual and a physical
#                                   edition cluster NAME on the providers P1,
#                                   P2 and P3, with DNS server DNS
# Terraform runs in $work/tf; write $work/tf/main.tf before tf_init.
set -euo pipefail

tf=${TERRAFORM:-}
if [ -z "$tf" ] && [ "${TRELVANE_HOST_LINE:-}" = 0.13 ]; then
  tf=${TRELVANE_TERRAFORM_013:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../shared/hosts/terraform-0.13.7/terraform}
  [ -x "$tf" ] || { echo "no Terraform 0.13 at $tf (set TRELVANE_TERRAFORM_013): skipped"; exit 77; }
fi
if [ -z "$tf" ]; then
  for c in terraform tofu; do command -v "$c" >/dev/null 2>&1 && { tf=$c; break; }; done
fi
[ -n "$tf" ] || { echo "no terraform or tofu on PATH: skipped"; exit 77; }
tf_said=$(CHECKPOINT_DISABLE=1 "$tf" version 2>/dev/null | head -1)  # "Terraform v1.11.4"
tf_version=${tf_said##* v}
case $tf_said in
  "Terraform v0.13."* | "Terraform v0.14."*) tf_line=0.13 tf_logger=plugin ;;
  *) tf_line=1 tf_logger=provider ;;
esac

tf_at_least() {  # $1: a version; a pre-release counts as its release
  [ "$(printf '%s\n%s\n' "$1" "${tf_version%%-*}" | sort -V | head -1)" = "$1" ]
}

needs_terraform_1() {  # $1: what the script needs that Terraform 0.13 lacks
  [ "$tf_line" = 1 ] && return 0
  echo "runs under Terraform 1.x only ($1): skipped under $tf_said"
  exit 77
}

tf_refresh() {  # $@: further options
  if [ "$tf_line" = 0.13 ]; then "$tf" refresh "$@"; else "$tf" apply -refresh-only -auto-approve "$@"; fi
}

work=$(mktemp -d)
sim_pids=()
sim_args=()  # further options of every start_sim
# TRELVANE_KEEP_WORK=1 keeps the work directory (logs, outputs) for a look.
cleanup() {
  for p in "${sim_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -n "${TRELVANE_KEEP_WORK:-}" ]; then echo "work directory kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/tf.log" ] && grep -n -i -E 'tolerating|inconsistent|invalid' "$work/tf.log" | head -20 >&2; exit 1; }
trim() { local s=$1; s=${s#"${s%%[! ]*}"}; printf '%s' "${s%"${s##*[! ]}"}"; }
seconds_since() { echo "$(($(date +%s%N) - $1))" | awk '{printf "%.1f", $1 / 1e9}'; }

version=$("$provider" --version | sed -n 's/^terraform-provider-trelvane //p')
[ -n "$version" ] || { echo "FAIL: $provider --version names no version" >&2; exit 1; }
plugins=$work/plugins/registry.terraform.io/trelvane/trelvane/$version/linux_amd64
mkdir -p "$plugins" "$work/tf"
cp "$provider" "$plugins/terraform-provider-trelvane_v$version"

export TRELVANE_SIM_PASSWORD="sim-$RANDOM-$RANDOM-secret"
export TRELVANE_PASSWORD=$TRELVANE_SIM_PASSWORD
: >"$work/ca.pem"
export SSL_CERT_FILE=$work/ca.pem CHECKPOINT_DISABLE=1 TF_IN_AUTOMATION=1 TF_INPUT=0
export TF_CLI_CONFIG_FILE=$work/empty.tfrc TF_LOG=TRACE TF_LOG_PATH=$work/tf.log
: >"$TF_CLI_CONFIG_FILE"

start_sim() {  # $1: address, $2: seed file (default: the built-in seed), $3: untrusted
  local a=$1 seed_args=()
  [ -n "${2:-}" ] && seed_args=(--seed "$2")
  "$sim" --listen "$a" "${seed_args[@]}" "${sim_args[@]}" --ca-out "$work/ca-$a.pem" --ready-file "$work/ready-$a" \
    2>"$work/sim-$a.log" &
  sim_pids+=($!)
  for _ in $(seq 1 200); do [ -e "$work/ready-$a" ] && break; sleep 0.05; done
  [ -e "$work/ready-$a" ] || { cat "$work/sim-$a.log"; fail "simulator on $a did not start"; }
  [ "${3:-}" = untrusted ] || cat "$work/ca-$a.pem" >>"$work/ca.pem"
}

sim_curl() { curl -sS --fail --cacert "$SSL_CERT_FILE" "$@"; }

sim_token() {  # $1: address of the simulator
  sim_curl -X POST "https://$1/quarnservices/api/v1/public/accessTokens" \
    -d "{\"username\":\"admin\",\"password\":\"$TRELVANE_SIM_PASSWORD\",\"domain\":\"LOCAL\"}" | jq -r .accessToken
}

state_id() {  # $1: resource address; run in $work/tf
  "$tf" state show -no-color "$1" | sed -n 's/^ *id *= *"\(.*\)"/\1/p'
}

provider_block() {  # $1: address of the simulator
  cat <<HCL
terraform {
  required_providers {
    trelvane = { source = "trelvane/trelvane", version = "$version" }
  }
}
provider "trelvane" {
  cluster_vip      = "$1"
  cluster_username = "admin"
}
HCL
}

source_config() {  # $1: address of the simulator
  provider_block "$1"
  cat <<'HCL'
resource "trelvane_source_vmware" "vc" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
}
HCL
}

tf_init() {
  (cd "$work/tf" && "$tf" init -plugin-dir="$work/plugins" >"$work/init.log" 2>&1) || { cat "$work/init.log"; fail "init"; }
}

# Terraform's diagnostics in its human output, box and line breaks removed.
flat() { sed 's/^[│╷╵ ]*//' "$1" | tr '\n' ' ' | tr -s ' '; }
shows() {  # $1: output file, $2: text it must show
  flat "$1" | grep -q -F -- "$2" || { cat "$1"; fail "$(basename "$1") does not show: $2"; }
}
warned() {  # $1: output file, $2: the warning's summary, $3: its log line
  if [ "$tf_line" = 1 ]; then
    shows "$1" "Warning: $2"
  else
    grep -q -F -- "[WARN] ${3:-$2}" "$work/tf.log" || fail "no log line: [WARN] ${3:-$2}"
  fi
}

check_host_log() {  # $@: secrets that must appear nowhere
  if grep -q -i "tolerating it" "$work/tf.log"; then fail "the host tolerated an invalid plan or result"; fi
  if grep -q -E "Provider produced (invalid|inconsistent)" "$work/tf.log"; then fail "the host found an invalid plan or result"; fi
  if grep -q "code = Unimplemented" "$work/tf.log"; then fail "the host called a service the plug-in does not serve"; fi
  local secret
  for secret in "$@"; do
    [ -n "$secret" ] || continue
    if grep -q -F -- "$secret" "$work/tf.log" "$work"/*.out 2>/dev/null; then fail "a secret reached the host's log or output"; fi
  done
}

cloud_cluster() {  # $1: name, $2: provider, $3: DNS server, $4: operation_timeout (default: none)
  local timeout=""
  [ -n "${4:-}" ] && timeout="  operation_timeout   = $4"
  cat <<HCL
resource "trelvane_cloud_edition_cluster" "$1" {
  provider            = $2
  cluster_name        = "cloud-$1"
  node_ips            = ["10.0.0.1"]
  cluster_gateway     = "10.0.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["$3"]
  ntp_servers         = []
  domain_names        = ["example.com"]
$timeout
}
HCL
}

cluster_resources() {  # $1: name, $2-$4: providers, $5: DNS server, $6: operation_timeout (default: none)
  local timeout=""
  [ -n "${6:-}" ] && timeout="  operation_timeout   = $6"
  cloud_cluster "$1" "$2" "$5" "${6:-}"
  cat <<HCL
resource "trelvane_virtual_edition_cluster" "$1" {
  provider            = $3
  cluster_name        = "virtual-$1"
  node_ips            = ["10.1.0.1"]
  virtual_ips         = ["10.1.0.100"]
  virtual_ip_hostname = "virtual-$1-vip"
  cluster_gateway     = "10.1.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["$5"]
  ntp_servers         = []
  domain_names        = ["example.com"]
$timeout
}
resource "trelvane_physical_edition_cluster" "$1" {
  provider            = $4
  cluster_name        = "physical-$1"
  virtual_ips         = ["10.2.0.100"]
  virtual_ip_hostname = "physical-$1-vip"
  cluster_gateway     = "10.2.0.254"
  cluster_subnet_mask = "255.255.255.0"
  dns_servers         = ["$5"]
  ntp_servers         = []
  domain_names        = ["example.com"]
  ipmi_gateway        = "10.3.0.254"
  ipmi_subnet_mask    = "255.255.255.0"
  ipmi_username       = "ipmi-admin"
$timeout
  node_configs {
    node_ip      = "10.2.0.1"
    node_ipmi_ip = "10.3.0.1"
  }
}
HCL
}
