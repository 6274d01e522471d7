#!/usr/bin/env bash
# tests/release/arm64_smoke.sh ARM64_BINARY SIM
#
# The linux_arm64 provider on this amd64 machine, through Debian's
# qemu-user-static: its --version, then the real Terraform CLI starts it from
# a -plugin-dir layout (a wrapper script that runs it under qemu stands where
# the binary would), does the handshake with AutoMTLS, and applies and
# destroys a cloud edition cluster and a VMware source on trelvane-sim (the
# machine's own) on 127.0.11.20. Run as root, in a network namespace of its
# own (port 443); scripts/release runs it.
arm64=$(readlink -f "$1") sim=$2 addr=127.0.11.20
qemu=$(command -v qemu-aarch64-static) || { echo "no qemu-aarch64-static (scripts/bootstrap arm64 installs it): skipped"; exit 77; }
readelf -h "$arm64" | grep -q 'Machine: *AArch64' || { echo "FAIL: $arm64 is not an arm64 binary" >&2; exit 1; }
wrapper=$(mktemp)
printf '#!/bin/sh\nexec %s %s "$@"\n' "$qemu" "$arm64" >"$wrapper"
chmod +x "$wrapper"
provider=$wrapper
source "$(dirname "$0")/../terraform/lib.sh"
rm -f "$wrapper"
cp "$plugins/terraform-provider-trelvane_v$version" "$work/wrapper"

export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
jq '.cluster = {}' "$(dirname "$0")/../../simulator/seeds/default.json" >"$work/seed.json"
start_sim "$addr" "$work/seed.json"
provider_block "$addr" >"$work/tf/main.tf"
cloud_cluster arm64 trelvane 10.0.0.53 1 >>"$work/tf/main.tf"
cat >>"$work/tf/main.tf" <<HCL
resource "trelvane_source_vmware" "vc" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
}
HCL

tf_init
cd "$work/tf"
"$tf" apply -auto-approve >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "apply"; }
grep -q "Apply complete! Resources: 2 added" "$work/apply.out" || { cat "$work/apply.out"; fail "apply added other than two resources"; }
"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
grep -q "Resources: 2 destroyed" "$work/destroy.out" || { cat "$work/destroy.out"; fail "destroy"; }
grep -q "using plugin: version=5" "$work/tf.log" || fail "no plug-in protocol 5 handshake in the host's log"
grep -q "configuring client automatic mTLS" "$work/tf.log" || fail "the host did not configure automatic mTLS"
check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD"
echo "ok: the linux_arm64 $($qemu "$arm64" --version) under $($qemu --version | head -1) applied and destroyed a cluster and a source through $($tf version | head -1)"
