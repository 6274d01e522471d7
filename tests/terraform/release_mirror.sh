#!/usr/bin/env bash
# The release package under the real Terraform CLI: the built provider packed
# by scripts/package, installed from a filesystem mirror (no -plugin-dir, no
# registry), then a plan, apply and destroy of a cloud edition cluster on
# trelvane-sim with the binary Terraform unpacked from the zip.
provider=$1 sim=$2 addr=127.0.11.1
source "$(dirname "$0")/lib.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)

"$root/scripts/package" "$provider" "$work/dist" >"$work/package.out" 2>&1 || { cat "$work/package.out"; fail "package"; }
base=terraform-provider-trelvane_$version
(cd "$work/dist" && sha256sum --quiet -c "${base}_SHA256SUMS") || fail "SHA256SUMS does not match the files"
[ "$(jq -c .metadata.protocol_versions "$work/dist/${base}_manifest.json")" = '["5.0"]' ] || fail "manifest protocol versions"

mirror=$work/mirror
mkdir -p "$mirror/registry.terraform.io/trelvane/trelvane"
cp "$work/dist/${base}_linux_amd64.zip" "$mirror/registry.terraform.io/trelvane/trelvane/"
cat >"$TF_CLI_CONFIG_FILE" <<HCL
provider_installation {
  filesystem_mirror {
    path    = "$mirror"
    include = ["registry.terraform.io/trelvane/trelvane"]
  }
  direct {
    exclude = ["registry.terraform.io/trelvane/trelvane"]
  }
}
HCL

printf '{"cluster": {}, "users": [{"username": "admin", "domain": "LOCAL"}]}\n' >"$work/seed.json"
start_sim "$addr" "$work/seed.json"
provider_block "$addr" >"$work/tf/main.tf"
cloud_cluster mirror trelvane 10.0.0.53 1 >>"$work/tf/main.tf"

cd "$work/tf"
"$tf" init >"$work/init.out" 2>&1 || { cat "$work/init.out"; fail "init from the filesystem mirror"; }
unpacked=$work/tf/.terraform/providers/registry.terraform.io/trelvane/trelvane/$version/linux_amd64
bin=$unpacked/terraform-provider-trelvane_v$version
[ -x "$bin" ] || { ls -lR "$work/tf/.terraform" >&2; fail "init did not unpack the binary from the zip"; }
[ "$("$bin" --version)" = "terraform-provider-trelvane $version" ] || fail "unpacked binary's --version"
# Whole outputs first: grep -q stops reading early, which fails a pipe under pipefail.
loaded=$(ldd "$bin")
for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(libsimdjson[^]]*\)\]/\1/p'); do
  grep -q -F "$lib => $unpacked/$lib" <<<"$loaded" || { echo "$loaded" >&2; fail "the binary does not load the $lib shipped beside it"; }
done
grep -q -F "h1:" .terraform.lock.hcl || fail "no checksum of the provider in the lock file"

"$tf" plan -out=plan.tfplan >"$work/plan.out" 2>&1 || { cat "$work/plan.out"; fail "plan"; }
grep -q "1 to add, 0 to change, 0 to destroy" "$work/plan.out" || { cat "$work/plan.out"; fail "plan does not add the cluster"; }
"$tf" apply -auto-approve plan.tfplan >"$work/apply.out" 2>&1 || { cat "$work/apply.out"; fail "apply"; }
"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
grep -q -F "starting plugin: path=${bin#"$work/tf/"}" "$work/tf.log" || fail "Terraform did not run the binary from the mirror"

check_host_log "$TRELVANE_PASSWORD"
echo "ok: $($tf version | head -1) installed $base from a filesystem mirror and applied and destroyed a cluster with it"
