#!/usr/bin/env bash
# The release as a user meets it, in an empty root. The built provider is
# packed by scripts/package, and its zip unpacked into a filesystem mirror
# inside a directory that holds nothing else: the Terraform CLI, a CA file
# where Alpine keeps one, /etc/hosts, /etc/resolv.conf, an OpenSSL
# configuration file, /dev/null and /dev/urandom (as any container has
# them). No shared library, no program interpreter, no zoneinfo, no name
# service configuration. Chrooted there (in a mount namespace of its own),
# Terraform installs the provider from the mirror, then plans, applies and
# destroys a cloud edition cluster and a VMware source on trelvane-sim named
# by a host name of that /etc/hosts, and a second cluster named by a host
# name that only a DNS server knows; it validates restores whose
# backup_timestamp needs the rules of Europe/Berlin (from the built-in time
# zones). strace watches every process: none may open a shared object, a
# character set module or the OpenSSL configuration file (OPENSSL_CONF names
# it).
provider=$1 sim=$2 addr=127.0.11.1 addr2=127.0.11.2 dns=127.0.11.53
source "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
command -v strace >/dev/null || { echo "no strace: skipped (scripts/bootstrap installs it)"; exit 77; }

"$repo/scripts/package" "$work/dist" "$provider" >"$work/package.out" 2>&1 || { cat "$work/package.out"; fail "package"; }
base=terraform-provider-trelvane_$version
(cd "$work/dist" && sha256sum --quiet -c "${base}_SHA256SUMS") || fail "SHA256SUMS does not match the files"
[ "$(jq -c .metadata.protocol_versions "$work/dist/${base}_manifest.json")" = '["5.0"]' ] || fail "manifest protocol versions"
[ "$(unzip -Z1 "$work/dist/${base}_linux_amd64.zip")" = "terraform-provider-trelvane_v$version" ] ||
  fail "the zip holds more than the binary: $(unzip -Z1 "$work/dist/${base}_linux_amd64.zip" | tr '\n' ' ')"

# The certificate of both host names, from a CA of the test's own.
pki=$work/pki
mkdir -p "$pki"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=release test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=cluster.release.test" \
  -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:cluster.release.test,DNS:dns-cluster.release.test\nextendedKeyUsage=serverAuth\n' >"$pki/ext"
openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 1 \
  -extfile "$pki/ext" -out "$pki/server.pem" 2>/dev/null

jq '.cluster = {}' "$repo/simulator/seeds/default.json" >"$work/seed.json"
# One simulated node per cluster: the one of /etc/hosts and the one of DNS.
for a in "$addr" "$addr2"; do
  "$sim" --listen "$a" --seed "$work/seed.json" --cert "$pki/server.pem" --key "$pki/server.key" \
    --ready-file "$work/ready-$a" 2>"$work/sim-$a.log" &
  sim_pids+=($!)
done
python3 "$here/dns_answer.py" "$dns" "$work/ready-dns" "dns-cluster.release.test=$addr2" >"$work/dns.log" 2>&1 &
sim_pids+=($!)
for ready in "ready-$addr" "ready-$addr2" ready-dns; do
  for _ in $(seq 1 200); do [ -e "$work/$ready" ] && break; sleep 0.05; done
  [ -e "$work/$ready" ] || { cat "$work"/sim-*.log "$work/dns.log"; fail "$ready: a server did not start"; }
done

# The root: nothing but what the user brings, and /proc, as every container
# has it (Terraform 0.13 finds its own executable there).
R=$work/root
mirror=$R/mirror/registry.terraform.io/trelvane/trelvane/$version/linux_amd64
mkdir -p "$mirror" "$R/etc/ssl" "$R/dev" "$R/tmp" "$R/work" "$R/proc"
chmod 1777 "$R/tmp"
cp "$(command -v "$tf")" "$R/terraform"
unzip -q "$work/dist/${base}_linux_amd64.zip" -d "$mirror"
bin=$mirror/terraform-provider-trelvane_v$version
cp "$pki/ca.pem" "$R/etc/ssl/cert.pem"
printf '127.0.0.1 localhost\n%s cluster.release.test\n' "$addr" >"$R/etc/hosts"
printf 'nameserver %s\noptions timeout:2 attempts:2\n' "$dns" >"$R/etc/resolv.conf"
printf 'openssl_conf = init\n[init]\nengines = engines\n[engines]\ntrelvane = e\n[e]\ndynamic_path = /lib/engine.so\n' \
  >"$R/etc/ssl/openssl.cnf"
: >"$R/dev/null"
: >"$R/dev/urandom"
cat >"$R/work/cli.tfrc" <<HCL
provider_installation {
  filesystem_mirror {
    path    = "/mirror"
    include = ["registry.terraform.io/trelvane/trelvane"]
  }
  direct {
    exclude = ["registry.terraform.io/trelvane/trelvane"]
  }
}
HCL
ln -sf "$R/work/tf.log" "$work/tf.log"

readelf -lW "$bin" | grep -q INTERP && fail "the binary has a program interpreter"
readelf -dW "$bin" | grep -q NEEDED && fail "the binary names shared libraries: $(readelf -dW "$bin" | grep NEEDED)"

export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
# Runs Terraform in the root, with an environment of its own, under strace:
# the host's unshare and sh prepare the root and a second unshare enters it,
# working in the directory given (Terraform 0.13 has no -chdir), by starting
# /terraform, so from that line of the trace on every process is Terraform's
# or the provider's.
in_root() {  # $1: name of the run (its output goes to $work/$1.out), $2: directory in the root, then Terraform's arguments
  local run=$1 dir=$2 rc=0
  shift 2
  strace -f -qq -e trace=open,openat,execve -o "$work/strace-$run.log" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/work TMPDIR=/tmp TF_CLI_CONFIG_FILE=/work/cli.tfrc \
    TF_LOG=TRACE TF_LOG_PATH=/work/tf.log TF_IN_AUTOMATION=1 TF_INPUT=0 CHECKPOINT_DISABLE=1 \
    OPENSSL_CONF=/etc/ssl/openssl.cnf TRELVANE_PASSWORD="$TRELVANE_PASSWORD" \
    TRELVANE_SOURCE_VMWARE_PASSWORD="$TRELVANE_SOURCE_VMWARE_PASSWORD" \
    unshare -m sh -c 'mount --bind /dev/null "$0/dev/null" && mount --bind /dev/urandom "$0/dev/urandom" &&
      mount -t proc proc "$0/proc" && wd=$1 && shift && exec unshare --root="$0" --wd="$wd" /terraform "$@"' \
    "$R" "$dir" "$@" >"$work/$run.out" 2>&1 || rc=$?
  sed -n '\|execve("/terraform"|,$p' "$work/strace-$run.log" >"$work/strace-$run.root"
  [ -s "$work/strace-$run.root" ] || { cat "$work/$run.out"; fail "$run: Terraform did not start in the root"; }
  if grep -E 'open(at)?\(.*"[^"]*(\.so(\.[0-9]+)*|/gconv[^"]*|/openssl\.cnf)"' "$work/strace-$run.root" >&2; then
    fail "$run: a process in the root opened a shared object, a character set module or OpenSSL's configuration"
  fi
  [ $rc -eq 0 ] || { cat "$work/$run.out"; fail "$run (exit $rc)"; }
}

provider_block cluster.release.test >"$R/work/main.tf"
cat >>"$R/work/main.tf" <<HCL
provider "trelvane" {
  alias            = "dns"
  cluster_vip      = "dns-cluster.release.test"
  cluster_username = "admin"
}
resource "trelvane_source_vmware" "vc" {
  endpoint = "vc02.sim.local"
  username = "administrator@vsphere.local"
}
HCL
cloud_cluster hosts trelvane 10.0.0.53 1 >>"$R/work/main.tf"
cloud_cluster dns trelvane.dns 10.0.0.53 1 >>"$R/work/main.tf"

in_root init /work init
# An unpacked mirror is linked into .terraform, not copied (Terraform 0.13
# keeps it in plugins/ and has no lock file).
installs=providers
[ "$tf_line" = 0.13 ] && installs=plugins
installed=$(readlink "$R/work/.terraform/$installs/registry.terraform.io/trelvane/trelvane/$version/linux_amd64" || true)
[ "$installed" = "/mirror/registry.terraform.io/trelvane/trelvane/$version/linux_amd64" ] ||
  { ls -lR "$R/work/.terraform" >&2; fail "init did not install the provider from the mirror"; }
if [ "$tf_line" = 1 ]; then
  grep -q -F "h1:" "$R/work/.terraform.lock.hcl" || fail "no checksum of the provider in the lock file"
fi
in_root plan /work plan -out=plan.tfplan
grep -q "3 to add, 0 to change, 0 to destroy" "$work/plan.out" || { cat "$work/plan.out"; fail "plan does not add the two clusters and the source"; }
in_root apply /work apply -auto-approve plan.tfplan
grep -q "Apply complete! Resources: 3 added" "$work/apply.out" || { cat "$work/apply.out"; fail "apply"; }
in_root destroy /work destroy -auto-approve
grep -q "Resources: 3 destroyed" "$work/destroy.out" || { cat "$work/destroy.out"; fail "destroy"; }

# Time zones in a root without zoneinfo: a restore's backup_timestamp is
# checked when the configuration is validated.
mkdir -p "$R/zones"
provider_block cluster.release.test >"$R/zones/main.tf"
for t in "ok:2020-03-05 07:30 Europe/Berlin" "skipped:2021-03-28 02:30 Europe/Berlin" "unknown:2020-03-05 07:30 Mars/Olympus_Mons"; do
  cat >>"$R/zones/main.tf" <<HCL
resource "trelvane_restore_vmware_vm" "${t%%:*}" {
  name             = "restore-${t%%:*}"
  job_name         = "Web servers"
  vm_names         = ["web-01"]
  backup_timestamp = "${t#*:}"
}
HCL
done
in_root zones-init /zones init
in_root zones /zones validate -no-color
tr -s ' \n│' ' ' <"$work/zones.out" >"$work/zones.flat"
grep -q -F "2021-03-28 02:30 does not exist in Europe/Berlin: the clocks skip it" "$work/zones.flat" ||
  { cat "$work/zones.out"; fail "the skipped hour of Europe/Berlin went unnoticed"; }
grep -q -F '"Mars/Olympus_Mons" is not a zone' "$work/zones.flat" || { cat "$work/zones.out"; fail "an unknown zone went unnoticed"; }
[ "$(grep -c 'Warning' "$work/zones.out")" = 2 ] || { cat "$work/zones.out"; fail "validate warned of other than the two timestamps"; }

grep -q -F "starting plugin: path=.terraform/$installs/registry.terraform.io/trelvane/trelvane/$version/linux_amd64/terraform-provider-trelvane_v$version" "$work/tf.log" ||
  fail "Terraform did not run the binary from the mirror"
grep -q '^dns-cluster.release.test 1$' "$work/dns.log" || fail "the DNS server was not asked for dns-cluster.release.test"
if grep -q '^cluster.release.test' "$work/dns.log"; then fail "cluster.release.test was asked of DNS, not read from /etc/hosts"; fi
check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD"
echo "ok: $($tf version | head -1) in an empty root installed $base from a filesystem mirror and applied and destroyed two clusters and a source with it"
