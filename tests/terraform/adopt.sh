#!/usr/bin/env bash
# Adopting what a cluster holds, under the real Terraform CLI: trelvane-sim's
# default seed (127.44.1.1), whose vCenter and jobs the provider did not
# create, and a formed cluster whose sources and jobs share names
# (127.44.1.2). One table per type: terraform import of the vCenter and of
# the jobs by id and by name, each imported object then planned with the
# configuration it matches (no change for a job; for the vCenter exactly the
# arguments the cluster never gives back), and the lookups that find none or
# two. Then import blocks with -generate-config-out adopt the seeded jobs and
# the generated configuration plans clean; the seven data sources are read,
# not found and refused; data sources feed a job run and a restore; and the
# data sources' examples run as they stand.
provider=$1 sim=$2 addr=127.44.1.1 formed=127.44.1.2
source "$(dirname "$0")/lib.sh"
examples=$(cd "$(dirname "$0")/../../examples/data-sources" && pwd)
export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"

start_sim "$addr"
cat >"$work/formed.json" <<'JSON'
{"cluster": {"name": "prod-east", "clusterSoftwareVersion": "6.8.1", "clusterType": "kPhysical"},
 "users": [{"username": "admin", "domain": "LOCAL"}],
 "vcenters": [{"endpoint": "vc-a.test", "children": [{"name": "DC", "type": "kDatacenter"}]},
              {"endpoint": "vc-b.test", "children": [{"name": "DC", "type": "kDatacenter"}]}],
 "sources": [{"endpoint": "vc-a.test", "name": "Shared"}, {"endpoint": "vc-b.test", "name": "SHARED"}],
 "policies": [{"name": "Gold"}], "viewBoxes": [{"name": "SD"}],
 "jobs": [{"name": "Nightly", "policy": "Gold", "viewBox": "SD", "parentSource": "vc-a.test"},
          {"name": "Nightly", "policy": "Gold", "viewBox": "SD", "parentSource": "vc-b.test"}]}
JSON
start_sim "$formed" "$work/formed.json"
sim_curl -X PUT "https://$addr/simulator/settings" -d '{"runQueries": 0, "restoreQueries": 0}' >/dev/null

# Import blocks came with Terraform 1.5 (and timecmp, which an example uses,
# with 1.3): an older CLI runs the rest.
import_blocks() { tf_at_least 1.5.0; }

api=https://$addr/quarnservices/api/v1
web_id=$(sim_curl -H "Authorization: Bearer $(sim_token "$addr")" "$api/public/protectionJobs?names=Web%20servers" | jq -r '.[0].id')
[[ "$web_id" =~ ^[0-9]+$ ]] || fail "no id of the seeded job: '$web_id'"

write_main() {  # $1: the configuration beside the providers
  { provider_block "$addr"
    cat <<HCL
provider "trelvane" {
  alias            = "formed"
  cluster_vip      = "$formed"
  cluster_username = "admin"
}
$1
HCL
  } >"$work/tf/main.tf"
}

resources=$(cat <<'HCL'
resource "trelvane_source_vmware" "vc01" {
  endpoint                  = "vc01.sim.local"
  username                  = "administrator@vsphere.local"
  cap_streams_per_datastore = true
  number_of_streams         = 4
}
resource "trelvane_source_vmware" "shared" {
  provider = trelvane.formed
  endpoint = "vc-a.test"
  username = ""
}
resource "trelvane_job_vmware" "web" {
  name              = "Web servers"
  protection_source = "vc01.sim.local"
  policy            = "Gold"
  storage_domain    = "DefaultStorageDomain"
  include           = ["web-01", "web-02"]
}
resource "trelvane_job_vmware" "all" {
  name              = "All of vc01"
  protection_source = "vc01.sim.local"
  policy            = "Bronze"
  storage_domain    = "Archive Domain"
  exclude           = ["test-vm-01"]
  timezone          = "Europe/Berlin"
  qos_type          = "BackupSSD"
  priority          = "Low"
  full_sla          = 240
  incremental_sla   = 90
}
resource "trelvane_job_vmware" "nightly" {
  provider          = trelvane.formed
  name              = "Nightly"
  protection_source = "vc-a.test"
  policy            = "Gold"
  storage_domain    = "SD"
}
HCL
)
write_main "$resources"
tf_init
cd "$work/tf"

# The attributes the plan of ADDR changes, comma-separated, or "none".
planned_changes() {  # $1: resource address
  "$tf" plan -out=plan.bin </dev/null >"$work/plan.out" 2>&1 || { cat "$work/plan.out"; fail "plan of $1"; }
  "$tf" show -json plan.bin | jq -r --arg a "$1" '
    [.resource_changes[] | select(.address == $a) | .change as $c
     | ($c.after | keys[]) | select($c.before[.] != $c.after[.])] | if length == 0 then "none" else join(",") end'
}

# One import case: address, import text, then "ok" and the changes the first
# plan after the import shows, or "error" and the error it fails with.
import_case() {
  local address=$1 text=$2 outcome=$3 expected=$4 case="$1 $2"
  if [ "$outcome" = ok ]; then
    "$tf" import -no-color "$address" "$text" </dev/null >"$work/import.out" 2>&1 || { cat "$work/import.out"; fail "import $case"; }
    [ -n "$(state_id "$address")" ] || fail "no identifier after import $case"
    local got
    got=$(planned_changes "$address")
    [ "$got" = "$expected" ] || { cat "$work/plan.out"; fail "import $case: the first plan changes '$got', not '$expected'"; }
    "$tf" state rm "$address" </dev/null >/dev/null
  else
    if "$tf" import -no-color "$address" "$text" </dev/null >"$work/import.out" 2>&1; then fail "import $case succeeded"; fi
    grep -q -F "$expected" "$work/import.out" || { cat "$work/import.out"; fail "import $case: not '$expected'"; }
    [ -z "$("$tf" state list </dev/null)" ] || fail "import $case left something in the state"
  fi
}
while IFS='|' read -r address text outcome expected; do import_case "$address" "$text" "$outcome" "$expected"; done <<ROWS
trelvane_source_vmware.vc01|1|ok|ca_certificate,enable_ssl_verification,password
trelvane_source_vmware.vc01|vc01.sim.local|ok|ca_certificate,enable_ssl_verification,password
trelvane_source_vmware.vc01|VC01.SIM.LOCAL|ok|ca_certificate,enable_ssl_verification,password
trelvane_source_vmware.vc01|999|error|Failed to find the VMware protection source on Trelvane cluster
trelvane_source_vmware.vc01|vc09.sim.local|error|Failed to find the VMware protection source on Trelvane cluster
trelvane_source_vmware.shared|shared|error|Found more than one VMware protection source of that name
ROWS
while IFS='|' read -r address text outcome expected; do import_case "$address" "$text" "$outcome" "$expected"; done <<ROWS
trelvane_job_vmware.web|$web_id|ok|none
trelvane_job_vmware.all|All of vc01|ok|none
trelvane_job_vmware.web|999999|error|Failed to find the protection job on Trelvane cluster
trelvane_job_vmware.web|Weekly|error|Failed to find the protection job on Trelvane cluster
trelvane_job_vmware.nightly|Nightly|error|Found more than one protection job of that name
ROWS
write_main 'resource "trelvane_cloud_edition_cluster" "c" {
  cluster_name        = "c"
  node_ips            = []
  cluster_gateway     = ""
  cluster_subnet_mask = ""
  dns_servers         = []
  ntp_servers         = []
  domain_names        = []
}'
if "$tf" import -no-color trelvane_cloud_edition_cluster.c 1 >"$work/import.out" 2>&1; then fail "a cluster was imported"; fi
grep -q "doesn't support import" "$work/import.out" || { cat "$work/import.out"; fail "no reason for a cluster import"; }
grep -q "trelvane_cluster" "$work/import.out" || { cat "$work/import.out"; fail "the reason names no way out"; }

# Import blocks adopt the seeded jobs; the generated configuration plans clean.
if import_blocks; then
write_main "import {
  to = trelvane_job_vmware.web
  id = \"$web_id\"
}
import {
  to = trelvane_job_vmware.all
  id = \"All of vc01\"
}"
"$tf" plan -no-color -generate-config-out=generated.tf >"$work/generate.out" 2>&1 || { cat "$work/generate.out"; fail "plan -generate-config-out"; }
grep -q "Plan: 2 to import, 0 to add, 0 to change, 0 to destroy." "$work/generate.out" ||
  { cat "$work/generate.out" generated.tf; fail "the generated configuration does not plan clean"; }
grep -q 'exclude *= \["test-vm-01"\]' generated.tf || { cat generated.tf; fail "generated.tf lacks the exclusion"; }
"$tf" apply -auto-approve -no-color >"$work/adopt.out" 2>&1 || { cat "$work/adopt.out"; fail "apply of the import blocks"; }
grep -q "2 imported, 0 added, 0 changed, 0 destroyed" "$work/adopt.out" || { cat "$work/adopt.out"; fail "not both adopted"; }
set +e
"$tf" plan -detailed-exitcode >"$work/after.out" 2>&1; rc=$?
set -e
[ "$rc" -eq 0 ] || { cat "$work/after.out"; fail "the plan after the adoption is not empty"; }
"$tf" state rm trelvane_job_vmware.web trelvane_job_vmware.all >/dev/null
rm -f generated.tf
fi

# The seven data sources: found, not found, refused.
data_sources() {  # $1: a name that exists or not, $2: the same for the vCenter, $3: the cluster's provider
  cat <<HCL
data "trelvane_protection_policy" "p" { name = "Gold$1" }
data "trelvane_storage_domain" "s" { name = "DefaultStorageDomain$1" }
data "trelvane_source_vmware" "v" { endpoint = "vc01.sim.local$1" }
data "trelvane_job_vmware" "j" { name = "All of vc01$1" }
data "trelvane_job_runs" "r" { job_name = "Web servers$1" }
data "trelvane_vmware_vm_snapshots" "w" {
  job_name = "Web servers"
  vm_name  = "web-01$1"
  timezone = "UTC"
}
data "trelvane_cluster" "c" { provider = $2 }
output "values" {
  value = [data.trelvane_protection_policy.p.days_to_keep, data.trelvane_storage_domain.s.id != "",
           data.trelvane_source_vmware.v.number_of_streams, data.trelvane_job_vmware.j.last_run[0].status,
           length(data.trelvane_job_runs.r.runs), data.trelvane_vmware_vm_snapshots.w.snapshots[0].backup_timestamp,
           data.trelvane_cluster.c.name]
}
HCL
}
write_main "$(data_sources "" trelvane.formed)"
"$tf" apply -auto-approve -no-color >"$work/data.out" 2>&1 || { cat "$work/data.out"; fail "the data sources"; }
got=$("$tf" output -json values | jq -c .)
[ "$got" = '[30,true,4,"Failure",2,"2020-03-06 06:30 UTC","prod-east"]' ] || fail "the data sources read $got"

write_main "$(data_sources "-nope" trelvane)"
if "$tf" plan -no-color >"$work/none.out" 2>&1; then fail "data sources found what does not exist"; fi
for summary in "Failed to find the protection policy on Trelvane cluster" \
  "Failed to find the storage domain on Trelvane cluster" \
  "Failed to find the VMware protection source on Trelvane cluster" \
  "Failed to find the protection job on Trelvane cluster" \
  "Failed to find the snapshot for vm web-01-nope" "The node is not part of a cluster"; do
  grep -q -F "$summary" "$work/none.out" || { cat "$work/none.out"; fail "not found: no '$summary'"; }
done
grep -q -F 'No protection policy on the cluster is named "Gold-nope"' "$work/none.out" ||
  { cat "$work/none.out"; fail "the not-found error does not say what was asked for"; }

write_main "$(data_sources "" trelvane)"
rules='['
for path in protectionPolicies viewBoxes protectionSources/rootNodes protectionJobs protectionRuns restore/objects basicClusterInfo; do
  rules="$rules{\"method\": \"GET\", \"path\": \"/public/$path\", \"status\": 503},"
done
sim_curl -X POST "https://$addr/simulator/faults" -d "${rules%,}]" >/dev/null
if "$tf" plan -no-color >"$work/refused.out" 2>&1; then fail "data sources read from a cluster that refused"; fi
for summary in "Error in getting the protection policy" "Error in getting the storage domain" \
  "Error in getting the protection source" "Error in getting the protection job" \
  "Error in getting the cluster's basic information"; do
  grep -q -F "$summary" "$work/refused.out" || { cat "$work/refused.out"; fail "refused: no '$summary'"; }
done
sim_curl -X DELETE "https://$addr/simulator/faults" >/dev/null

# Data sources feed a run of the job they found and a restore from the
# snapshot before the newest.
write_main 'data "trelvane_job_vmware" "web" { name = "Web servers" }
data "trelvane_vmware_vm_snapshots" "web01" {
  job_name = data.trelvane_job_vmware.web.name
  vm_name  = "web-01"
}
resource "trelvane_job_run" "backup" {
  name              = data.trelvane_job_vmware.web.name
  timestamp         = "first"
  operation_timeout = 1
}
resource "trelvane_restore_vmware_vm" "web01" {
  name             = "feed-web-01"
  job_name         = data.trelvane_job_vmware.web.name
  vm_names         = ["web-01"]
  backup_timestamp = data.trelvane_vmware_vm_snapshots.web01.snapshots[1].backup_timestamp
}'
"$tf" apply -auto-approve -no-color >"$work/feed.out" 2>&1 || { cat "$work/feed.out"; fail "a run and a restore from data sources"; }
[ "$(state_id trelvane_job_run.backup)" = "$web_id" ] || fail "the run is not of the job the data source found"
recover=$(sim_curl "https://$addr/simulator/requests" | jq -c '[.[] | select(.path | endswith("/public/restore/recover")) | .body | fromjson | .objects[0].startedTimeUsecs]')
[ "$recover" = '[1583389800000000]' ] || fail "the restore did not start from the older snapshot: $recover"

# The examples of the data sources run as they stand (the cluster's against
# the formed cluster).
if import_blocks; then
write_main "$(cat "$examples"/trelvane_{protection_policy,storage_domain,source_vmware,job_vmware,job_runs,vmware_vm_snapshots}/data-source.tf
  sed 's/data "trelvane_cluster" "this" {}/data "trelvane_cluster" "this" { provider = trelvane.formed }/' \
    "$examples/trelvane_cluster/data-source.tf")"
"$tf" apply -auto-approve -no-color >"$work/examples.out" 2>&1 || { cat "$work/examples.out"; fail "the examples of the data sources"; }
[ "$("$tf" output -raw gold_days_to_keep)" = 30 ] || fail "the policy example"
[ "$("$tf" output -raw vc01_streams)" = 4 ] || fail "the source example"
[ "$("$tf" output -raw cluster)" = "prod-east runs 6.8.1" ] || fail "the cluster example"
[ -n "$(state_id trelvane_restore_vmware_vm.web01)" ] || fail "the snapshots example restored nothing"
"$tf" destroy -auto-approve >"$work/destroy.out" 2>&1 || { cat "$work/destroy.out"; fail "destroy"; }
fi
check_host_log "$TRELVANE_SIM_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD"
echo "adopt: ok"
