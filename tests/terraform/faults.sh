#!/usr/bin/env bash
# Every resource type, and each of its callbacks that talks to the cluster,
# against broken answers of every kind, through the shipped provider under the
# real Terraform CLI. Each kind of fault has simulated nodes of its own (a for
# the cloud edition cluster and the resources of the protection API, b for the
# virtual and c for the physical edition cluster, since a node forms one
# cluster at a time; the other resources share them where no request of one
# is a request of another), so one Terraform run covers every kind at once: a
# create run with the faults armed, a clean create, then a refresh, an update
# and a destroy, each with the faults armed. For every cell the run must
# report the documented error (or none) for that resource and leave the state
# as the resource's rules say. And whatever a create run leaves on the
# cluster is in the state (created on the cluster => in the state): in the
# first create run, where the cluster carries out a create request whose
# answer it then sends unreadable or cut off (see served), and also when the
# callback fails after the cluster has created it: a last create run on
# fresh nodes fails what follows each create request, under every kind that
# fails a request. Every command is bounded in time, no provider process
# may crash, and nothing the provider and Terraform wrote (logs at TRACE, plan
# and apply output, diagnostics) may hold a password, the IPMI password, the
# CA certificate or any token the simulators issued.
provider=$1 sim=$2
source "$(dirname "$0")/lib.sh"
# Every cell is judged by the diagnostics of Terraform's -json output of
# apply, refresh-only apply and destroy; Terraform 0.13 has neither.
needs_terraform_1 "the -json output of apply and apply -refresh-only"

sim_args=(--threads 16 --log-secrets)  # enough workers for every delayed answer at once
export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
export PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD="ipmi-$RANDOM-$RANDOM-secret"
ca_marker="MIIDfaultsCaMarker$RANDOM$RANDOM"
ca_pem=$'-----BEGIN CERTIFICATE-----\n'"$ca_marker"$'\n-----END CERTIFICATE-----\n'  # as the cluster gets it
auth="Failed to authenticate with Trelvane"
run_limit=150  # seconds any one Terraform command may take

# Kinds of fault, and what the callback meets:
#   token  the token request fails, so every callback of the node fails its
#          opening step
#   fail   the callback's own request fails
#   body   the answer is unreadable: fails where the answer is read, passes
#          where only the status counts (and where a create request is
#          served first: see served)
#   pass   the callback's own request succeeds in the end
#   none   the answer is an empty record ({}) or list ([]): see on_empty
kinds=(token_401 stall http_401 http_403 http_500 http_503 malformed truncated empty empty_json mid_body closed slow
  huge)
declare -A effect=(
  [token_401]=token [stall]=token [http_401]=fail [http_403]=fail [http_500]=fail [http_503]=fail
  [malformed]=body [truncated]=body [empty]=body [empty_json]=none [mid_body]=fail [closed]=fail [slow]=pass
  [huge]=pass
)

# The callbacks: the request a fault hits ("-": none but the token request;
# "(status only)": the answer body is not read), the outcome when it fails and
# when it passes, and the secrets the request carries (echoed by the 500
# answer, as a server that quotes the refused request would). An outcome is
# the resource in the state afterwards, then the error the run reports for it:
#   none  not in the state   kept  as before   new  the configured values
#   gone  removed from the state
# The last column, "created on the cluster => in the state", names for a
# create what fails once the cluster has created the object: a later request
# of the same callback, which the last create run fails with each kind that
# fails a request, or simulator settings under which the work itself fails.
table=$(cat <<'ROWS'
cloud    | create | POST /public/clusters/cloudEdition                  | none: Failed to create a cloud edition cluster      | new                                             |       | GET /public/basicClusterInfo
cloud    | read   | GET /public/basicClusterInfo                        | kept                                                | kept                                            |       |
cloud    | update | -                                                   | -                                                   | kept: Failed to update cloud edition cluster    |       |
cloud    | delete | DELETE /public/clusters (status only)               | kept: Failed to destroy cloud edition cluster       | gone                                            |       |
virtual  | create | POST /public/clusters/virtualEdition                | none: Failed to create virtual edition cluster      | new                                             |       | GET /public/basicClusterInfo
virtual  | read   | GET /public/basicClusterInfo                        | kept                                                | kept                                            |       |
virtual  | update | -                                                   | -                                                   | kept: Failed to update virtual edition cluster  |       |
virtual  | delete | DELETE /public/clusters (status only)               | kept: Failed to destroy virtual edition cluster     | gone                                            |       |
physical | create | POST /public/clusters/physicalEdition               | none: Failed to create physical edition cluster     | new                                             | ipmi  | GET /public/basicClusterInfo
physical | read   | GET /public/basicClusterInfo                        | kept                                                | kept                                            |       |
physical | update | -                                                   | -                                                   | kept: Failed to update physical edition cluster |       |
physical | delete | DELETE /public/clusters (status only)               | kept: Failed to destroy physical edition cluster    | gone                                            |       |
source   | create | POST /public/protectionSources/register             | none: Failed to register Trelvane protection source | new                                             | vc ca | GET /public/protectionSources
source   | read   | GET /public/protectionSources                       | kept                                                | kept                                            |       |
source   | update | PATCH /public/protectionSources/{id}                | kept: Failed to update VMware protection source     | new                                             | vc ca |
source   | delete | DELETE /public/protectionSources/{id} (status only) | kept: Failed to unregister VMware protection source | gone                                            |       |
job      | create | POST /public/protectionJobs                         | none: Failed to create the protection job           | new                                             |       | GET /public/protectionJobs
job      | read   | GET /public/protectionJobs                          | kept                                                | kept                                            |       |
job      | update | PUT /public/protectionJobs/{id}                     | kept: Failed to update the VMware protection job    | new                                             |       |
job      | delete | DELETE /public/protectionJobs/{id} (status only)    | kept: Failed to delete the protection job           | gone                                            |       |
job_run  | create | GET /public/protectionRuns                          | none: Failed to get the protection job runs         | new                                             |       | settings {"runOutcome": "kFailure"}
job_run  | update | GET /public/protectionRuns                          | kept: Failed to get the protection job runs         | new                                             |       |
restore  | create | POST /public/restore/recover                        | none: Failed to create restore task restore-{kind}  | new                                             |       | settings {"restoreOutcome": "kFinishedWithError"}
ROWS
)
# What an empty record or list leads to where it differs from a request that
# passes: a read that finds nothing clears the identifier. A create answered
# with an empty record is served first: the cluster creates the object but
# names no identifier, which the resource then takes from a listing (a
# cluster goes under its name).
declare -A on_empty=(
  [source read]=gone [job read]=gone
  [cloud read]=gone [virtual read]=gone [physical read]=gone
)
# The kinds under which a create request is served first as well: the cluster
# creates the object and then answers with a body that cannot be read, or
# cuts it off. The resource then finds the object as for an empty record, so
# a create that sends the request (not the run's, whose request is a listing
# before it starts anything) ends as one that passes.
served=" malformed truncated empty mid_body "
# The requests among the rows that answer a list.
lists=" GET /public/protectionSources GET /public/protectionJobs GET /public/protectionRuns "
declare -A tf_type=([cloud]=trelvane_cloud_edition_cluster [virtual]=trelvane_virtual_edition_cluster
  [physical]=trelvane_physical_edition_cluster [source]=trelvane_source_vmware [job]=trelvane_job_vmware
  [job_run]=trelvane_job_run [restore]=trelvane_restore_vmware_vm)
declare -A node_of=([cloud]=a [virtual]=b [physical]=c [source]=b [job]=a [job_run]=c [restore]=c)
# Whether the cluster holds what the create of a row's type makes, in the
# state of the row's node under kind $k; $before: that state before the run.
declare -A on_cluster=(
  [cloud]='(.cluster.name // .clusterChange.name) == "cloud-\($k)"'
  [virtual]='(.cluster.name // .clusterChange.name) == "virtual-\($k)"'
  [physical]='(.cluster.name // .clusterChange.name) == "physical-\($k)"'
  [source]='any(.sources[]; .endpoint == "vc02.sim.local")'
  [job]='any(.jobs[]; .name == "fault-job-\($k)")'
  [job_run]='(.runs | length) > ($before[0].runs | length)'
  [restore]='any(.restoreTasks[]; .name == "restore-\($k)")'
)
# What the second configuration changes where an update can succeed.
updated='{"trelvane_source_vmware": {"number_of_streams": 4}, "trelvane_job_vmware": {"full_sla": 90},
          "trelvane_job_run": {"timestamp": "second"}}'

rows() {  # $1: callback, or "later" (the creates, with what follows them as the request); prints type|request|on failure|on pass|echo
  local type cb req failed passed echo later
  while IFS='|' read -r type cb req failed passed echo later; do
    if [ "$1" = later ]; then
      [ "$(trim "$cb")" = create ] || continue
      req=$later
    fi
    [ "$(trim "$cb")" = "$1" ] || [ "$1" = later ] || continue
    printf '%s|%s|%s|%s|%s\n' "$(trim "$type")" "$(trim "$req")" "$(trim "$failed")" "$(trim "$passed")" "$(trim "$echo")"
  done <<<"$table"
}

# Three nodes a kind, from 10 + 3 * kind on; widen the range with the kinds.
# test-addresses: 127.0.18.10-127.0.18.51
addr_of() {  # $1: kind index, $2: node letter
  local off=0
  case $2 in b) off=1 ;; c) off=2 ;; esac
  echo "127.0.18.$((10 + 3 * $1 + off))"
}
nodes=()
for i in "${!kinds[@]}"; do for n in a b c; do nodes+=("$(addr_of "$i" $n)"); done; done
[ "${nodes[-1]}" = 127.0.18.51 ] || fail "the kinds' addresses end at ${nodes[-1]}, not where test-addresses says"
admin() {  # $1: address, $2: method, $3: admin path, $4: JSON body
  curl -sS -f --cacert "$work/ca.pem" -X "$2" -H 'Content-Type: application/json' -d "${4:-}" \
    "https://$1/simulator/$3"
}
for a in "${nodes[@]}"; do start_sim "$a"; done
admin_all() {  # $1: method, $2: admin path, $3: JSON body; to every node at once
  local a urls=()
  for a in "${nodes[@]}"; do urls+=("https://$a/simulator/$2"); done
  curl -sS -f --parallel --parallel-max 64 --cacert "$work/ca.pem" -X "$1" \
    -H 'Content-Type: application/json' -d "${3:-}" "${urls[@]}" >/dev/null
}
quick_runs() {  # runs and restores end at their first status query
  admin_all PUT settings '{"runQueries": 0, "restoreQueries": 0}'
}
quick_runs

# The answer that stands for a 100 MB tree: the seed's first vCenter with its
# own objects and, after them in its first data center, 5700 hosts of 50
# virtual machines each; then the second vCenter as another root node. The
# job's objects lie below the bulk, so the walk for them passes all of it.
huge_rule() {
  local a token tree vm host
  a=$(addr_of 0 a)
  token=$(sim_token "$a")
  tree=$(sim_curl -H "Authorization: Bearer $token" \
    "https://$a/quarnservices/api/v1/public/protectionSources?id=$(sim_curl -H "Authorization: Bearer $token" \
      "https://$a/quarnservices/api/v1/public/protectionSources/rootNodes" | jq '.[0].protectionSource.id')" |
    jq -c '.[0].nodes[0].nodes += ["BULK"] | . + [{protectionSource: {id: 99, name: "vc02.sim.local", environment: "kVMware"},
           registrationInfo: {accessInfo: {endpoint: "vc02.sim.local"}}}]')
  vm='{"protectionSource":{"id":900001,"name":"bulk-vm-0000000000000000000000000000000000","environment":"kVMware","parentId":900000,"vmWareProtectionSource":{"id":{"morItem":"vm-900001","morType":"VirtualMachine"},"name":"bulk-vm-0000000000000000000000000000000000","type":"kVirtualMachine","toolsRunningStatus":"kGuestToolsRunning","isVmTemplate":false}}}'
  host="{\"protectionSource\":{\"id\":900000,\"name\":\"bulk-host\",\"environment\":\"kVMware\",\"vmWareProtectionSource\":{\"name\":\"bulk-host\",\"type\":\"kHostSystem\"}},\"nodes\":[$(printf "$vm,%.0s" $(seq 1 49))$vm]}"
  jq -n --arg head "${tree%%\"BULK\"*}" --arg host "$host" --arg tail "${tree#*\"BULK\"}" \
    '{method: "GET", path: "/public/protectionSources", status: 200,
      repeatBody: {head: $head, item: $host, times: 5700, tail: $tail}}'
}
huge_rule >"$work/huge-rule.json"

secret_text() {  # $@: names of secrets a request carries
  local out="" s
  for s in "$@"; do
    case $s in
      vc) out+=" password=$TRELVANE_SOURCE_VMWARE_PASSWORD" ;;
      ca) out+=" caCertificate=$ca_pem" ;;
      ipmi) out+=" ipmiPassword=$PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD" ;;
    esac
  done
  printf '%s' "$out"
}
rule() {  # $1: kind, $2: method, $3: path, $4: echoed secrets, $5: callback; prints the fault rule
  local body
  case $1 in
    http_401) body='{"status": 401}' ;;
    http_403) body='{"status": 403}' ;;
    http_500) body=$(jq -n --arg m "Internal error handling$(secret_text $4)" '{status: 500, body: {errorCode: "kInternalError", message: $m}}') ;;
    http_503) body='{"status": 503}' ;;
    malformed) body='{"status": 200, "contentType": "text/html", "body": "<html><body><h1>502 Bad Gateway</h1></body></html>"}' ;;
    truncated) body='{"status": 200, "body": "{\"id\": 12, \"clusterId\": 12, \"name\": \"cut off"}' ;;
    empty) body='{"status": 200, "body": ""}' ;;
    empty_json)
      if [[ $lists == *" $2 $3 "* ]]; then body='{"status": 200, "body": "[]"}'; else body='{"status": 200, "body": "{}"}'; fi
      # A create the cluster carries out, answered without its identifier.
      [ "${5:-}" = create ] && body=$(jq -c '. + {serve: true}' <<<"$body") ;;
    mid_body) body='{"action": "truncate"}' ;;
    closed) body='{"action": "close"}' ;;
    slow) body='{"action": "pass", "delayMs": 2500}' ;;
    *) return 1 ;;
  esac
  if [ "${5:-}" = create ] && [[ $served == *" $1 "* ]]; then
    body=$(jq -c '. + {serve: true}' <<<"$body")
  fi
  jq -c --arg m "$2" --arg p "$3" '. + {method: $m, path: $p}' <<<"$body"
}

# The kinds that fail the token request ($1 = token), the others ($1 =
# other), or those that fail a request in some way ($1 = failing: neither the
# token's nor passing).
of_kinds() {
  local k
  for k in "${kinds[@]}"; do
    case "$1:${effect[$k]}" in
      token:token | other:fail | other:body | other:none | other:pass) echo "$k" ;;
      failing:fail | failing:body | failing:none) echo "$k" ;;
    esac
  done
}

# Arms every kind of fault (or those named after $1) for the callbacks of $1
# on every node: the rules of a node go to it in one request, and one curl
# sends them all. With $1 = later the faults hit what follows each create
# request, and settings cells are applied to the row's node.
arm() {
  local cb=$1 i k type req failed passed echo n a count
  shift
  local only=" ${*:-${kinds[*]}} "
  declare -A rules=()
  for i in "${!kinds[@]}"; do
    k=${kinds[$i]}
    [[ $only == *" $k "* ]] || continue
    case $k in
      token_401)
        for n in a b c; do
          rules[$(addr_of "$i" $n)]+=$(jq -c -n --arg m "Invalid password $TRELVANE_PASSWORD for admin" \
            '{method: "POST", path: "/public/accessTokens", status: 401, body: {errorCode: "kUnauthorized", message: $m}}'),
        done ;;
      stall)
        # Each callback's first connection is its token request: stall as
        # many connections as callbacks will reach the node.
        for n in a b c; do
          count=0
          while IFS='|' read -r type req failed passed echo; do
            if [ "${node_of[$type]}" = $n ]; then count=$((count + 1)); fi
          done < <(rows "$cb")
          if [ $count -gt 0 ]; then
            admin "$(addr_of "$i" $n)" POST stall "{\"connections\": $count, \"holdMs\": 5000}" >/dev/null
          fi
        done ;;
      huge)
        # The listing of sources (node b) and the job's tree (node a).
        if [ "$cb" != delete ]; then
          for n in a b; do rules[$(addr_of "$i" $n)]+=$(cat "$work/huge-rule.json"),; done
        fi ;;
      *)
        while IFS='|' read -r type req failed passed echo; do
          [ "$req" = - ] && continue
          req=${req% (status only)}
          if [[ $req == settings\ * ]]; then
            admin "$(addr_of "$i" "${node_of[$type]}")" PATCH settings "${req#settings }" >/dev/null
            continue
          fi
          rules[$(addr_of "$i" "${node_of[$type]}")]+=$(rule "$k" "${req%% *}" "${req#* }" "$echo" "$cb"),
        done < <(rows "$cb") ;;
    esac
  done
  local args=()
  for a in "${!rules[@]}"; do
    printf '[%s]' "${rules[$a]%,}" >"$work/rules-$a.json"
    [ ${#args[@]} -eq 0 ] || args+=(--next)
    args+=(-sS -f -o /dev/null --cacert "$work/ca.pem" -H 'Content-Type: application/json'
      -X POST -d @"$work/rules-$a.json" "https://$a/simulator/faults")
  done
  [ ${#args[@]} -eq 0 ] || curl "${args[@]}"
}
tokens_issued() {  # every token the nodes issued, one a line
  local i n
  for i in "${!kinds[@]}"; do
    for n in a b c; do admin "$(addr_of "$i" $n)" GET tokens | jq -r '.tokens[]'; done
  done
}
disarm() {
  local a urls=()
  for a in "${nodes[@]}"; do urls+=("https://$a/simulator/faults" "https://$a/simulator/stall"); done
  curl -sS -f -o /dev/null --cacert "$work/ca.pem" -X DELETE "${urls[@]}"
}

# The outcome ("state" or "state: error") of callback $1 of the row $2 under kind $3.
outcome() {
  local cb=$1 type req failed passed echo empty
  IFS='|' read -r type req failed passed echo <<<"${2//\{kind\}/$3}"
  empty=${on_empty[$type $cb]:-$passed}
  if [ "$cb" = create ] && [ "${req%% *}" != GET ] && [[ $served == *" $3 "* ]]; then
    echo "$passed"
    return
  fi
  case ${effect[$3]} in
    none) echo "${empty//\{kind\}/$3}" ;;
    token) [ "$cb" = create ] && echo "none: $auth" || echo "kept: $auth" ;;
    fail) [ "$req" = - ] && echo "$passed" || echo "$failed" ;;
    body) [ "$req" = - ] || [[ $req == *"(status only)" ]] && echo "$passed" || echo "$failed" ;;
    pass) echo "$passed" ;;
  esac
}

write_config() {  # $1: first or second
  local v=$1 i k n dns=10.0.0.53 streams=2 sla=120
  [ "$v" = second ] && { dns=10.0.0.54; streams=4; sla=90; }
  cat <<HCL
terraform {
  required_providers {
    trelvane = { source = "trelvane/trelvane", version = "$version" }
  }
}
HCL
  for i in "${!kinds[@]}"; do
    k=${kinds[$i]}
    for n in a b c; do
      printf 'provider "trelvane" {\n  alias            = "%s"\n  cluster_vip      = "%s"\n  cluster_username = "admin"\n}\n' \
        "${k}_$n" "$(addr_of "$i" $n)"
    done
    cluster_resources "$k" "trelvane.${k}_a" "trelvane.${k}_b" "trelvane.${k}_c" "$dns" 0
    cat <<HCL
resource "trelvane_source_vmware" "$k" {
  provider                  = trelvane.${k}_b
  endpoint                  = "vc02.sim.local"
  username                  = "administrator@vsphere.local"
  enable_ssl_verification   = true
  ca_certificate            = "${ca_pem//$'\n'/\\n}"
  cap_streams_per_datastore = true
  number_of_streams         = $streams
}
resource "trelvane_job_vmware" "$k" {
  provider          = trelvane.${k}_a
  name              = "fault-job-$k"
  protection_source = "vc01.sim.local"
  policy            = "Gold"
  storage_domain    = "DefaultStorageDomain"
  include           = ["db-01"]
  full_sla          = $sla
}
resource "trelvane_job_run" "$k" {
  provider  = trelvane.${k}_c
  name      = "Web servers"
  timestamp = "$v"
$([ "$k" = empty_json ] && echo '  operation_timeout = 0  # an empty run list never ends the wait')
}
resource "trelvane_restore_vmware_vm" "$k" {
  provider = trelvane.${k}_c
  name     = "restore-$k"
  job_name = "Web servers"
  vm_names = ["web-01"]
}
HCL
  done
}

# Runs Terraform with $2... and its output in $work/$1.out; an exit status
# other than 0 or 1, or a run over the time limit, fails at once.
run_tf() {
  local name=$1 rc
  shift
  set +e
  timeout "$run_limit" "$tf" "$@" >"$work/$name.out" 2>&1
  rc=$?
  set -e
  [ $rc -eq 124 ] && fail "terraform $* did not end within $run_limit s"
  [ $rc -le 1 ] || { tail -20 "$work/$name.out"; fail "terraform $* exited with $rc"; }
  "$tf" show -json >"$work/state-$name.json"
}

# Checks callback $1 of every row under every kind (or those named after
# $3), run as $2 (its -json output and the state after it), against the state
# before it ($3). Prints one line per cell that does not hold.
check() {
  local cb=$1 run=$2 before=$3 row type k want warn
  shift 3
  local checked=("${@:-${kinds[@]}}")
  while IFS= read -r row; do
    type=${row%%|*}
    for k in "${checked[@]}"; do
      want=$(outcome "$cb" "$row" "$k")
      # A refresh whose query fails keeps the state and warns that it could not check.
      warn=0
      [ "$cb" = read ] && [[ ${effect[$k]} == fail || ${effect[$k]} == body ]] && warn=1
      printf '%s\t%s %s under %s\t%s\t%s\t%s\n' "${tf_type[$type]}.$k" "$type" "$cb" "$k" "${want%%:*}" \
        "$([[ $want == *:* ]] && echo "${want#*: }")" "$warn"
    done
  done < <(rows "$cb") >"$work/want-$run.tsv"
  jq -n -r --rawfile want "$work/want-$run.tsv" --rawfile out "$work/$run.out" \
    --slurpfile before "$work/state-$before.json" --slurpfile after "$work/state-$run.json" \
    --argjson updated "$updated" --arg cb "$cb" '
    def resources($s): [$s[0].values.root_module.resources[]? | {key: .address, value: .values}] | from_entries;
    [$out | split("\n")[] | fromjson?] as $lines
    | [$lines[] | select(.type == "diagnostic" and .diagnostic.severity == "error") | .diagnostic] as $diags
    | ([$diags[] | select(.address != null) | {a: .address, s: .summary}] | group_by(.a)
       | map({key: .[0].a, value: (map(.s) | join(";"))}) | from_entries) as $errors
    # A destroy names the resource that failed beside its diagnostic, not in it.
    | ([$lines[] | select(.type == "apply_errored") | {key: .hook.resource.addr, value: true}] | from_entries) as $errored
    | ([$lines[] | select(.type == "diagnostic" and .diagnostic.severity == "warning"
                          and (.diagnostic.summary | startswith("Could not check")))
        | {key: .diagnostic.address, value: true}] | from_entries) as $not_checked
    | [$diags[] | select(.address == null) | .summary] as $unplaced
    | [$want | split("\n")[] | select(length > 0) | split("\t")] as $cells
    | resources($before) as $b | resources($after) as $a
    | ($cells[] as [$addr, $cell, $state, $error, $warn]
       | (if $unplaced == [] then
            ($errors[$addr] // "") as $got
            | if $got != $error then "\($cell): error \u0027\($got)\u0027, expected \u0027\($error)\u0027" else empty end
          elif ($errored[$addr] // false) != ($error != "") then
            "\($cell): \(if $error == "" then "failed" else "succeeded, expected \u0027\($error)\u0027" end)"
          else empty end),
         (if ($state == "none" or $state == "gone") and ($a | has($addr)) then "\($cell): still in the state"
          elif $state == "kept" and $a[$addr] != $b[$addr] then "\($cell): the state changed, expected it kept"
          elif $state == "new" and (($a[$addr].id // "") == "") then "\($cell): not in the state with an identifier"
          elif $state == "new" and $cb == "update" and ($a[$addr] | contains($updated[$addr | split(".")[0]]) | not)
            then "\($cell): the update is not in the state"
          else empty end),
         (if ($not_checked[$addr] // false) != ($warn == "1") then
            "\($cell): \(if $warn == "1" then "no" else "a" end) warning that the refresh could not check it"
          else empty end)),
      (if $unplaced != [] and ($unplaced | sort) != ([$cells[][3] | select(. != "")] | sort)
       then "\($cb): the errors reported are \($unplaced | sort), not the expected ones" else empty end)'
}

# The state of every node, as $work/sim-$1-<kind>-<node>.json.
sim_states() {
  local i n args=()
  for i in "${!kinds[@]}"; do
    for n in a b c; do
      args+=(-o "$work/sim-$1-${kinds[$i]}-$n.json" "https://$(addr_of "$i" $n)/simulator/state")
    done
  done
  curl -sS -f --parallel --parallel-max 64 --cacert "$work/ca.pem" "${args[@]}"
}

# Created on the cluster => in the state: prints a line for every create row
# and kind (those named after $2) where the nodes' state after run $1 holds
# the object but Terraform's state does not; with $2 = reached, also where the
# create never reached the cluster. The nodes' states: sim_states $1-before
# and $1.
check_created() {
  local run=$1 reached=$2 type req failed passed echo k n on id
  shift 2
  while IFS='|' read -r type req failed passed echo; do
    n=${node_of[$type]}
    for k in "$@"; do
      on=$(jq --arg k "$k" --slurpfile before "$work/sim-$run-before-$k-$n.json" "${on_cluster[$type]}" \
        "$work/sim-$run-$k-$n.json")
      id=$(jq -r --arg a "${tf_type[$type]}.$k" \
        '[.values.root_module.resources[]? | select(.address == $a) | .values.id][0] // ""' "$work/state-$run.json")
      if [ "$on" = true ] && [ -z "$id" ]; then
        echo "$type create under $k: created on the cluster, but not in the state"
      elif [ "$on" != true ] && [ "$reached" = reached ]; then
        echo "$type create under $k: the create did not reach the cluster"
      fi
    done
  done < <(rows create)
}

write_config first >"$work/tf/main.tf"
tf_init
cd "$work/tf"
"$tf" show -json >"$work/state-empty.json"
: >"$work/failures.txt"

sim_states create-before
arm create
run_tf create apply -auto-approve -parallelism=100 -json
disarm
sim_states create
check create create empty >>"$work/failures.txt"
check_created create any "${kinds[@]}" >>"$work/failures.txt"

run_tf setup apply -auto-approve -parallelism=100 -json
grep -q '"@level":"error"' "$work/setup.out" && { grep '"@level":"error"' "$work/setup.out" | head; fail "the clean create failed"; }

# A refresh with an error stores nothing, so the kinds that fail the token
# request (and every read with it) refresh apart from the others. The state
# from before comes back afterwards, with the resources a read cleared.
cp terraform.tfstate "$work/before-read.tfstate"
mapfile -t others < <(of_kinds other)
mapfile -t tokens < <(of_kinds token)
arm read "${others[@]}"
run_tf read apply -refresh-only -auto-approve -parallelism=100 -json
disarm
check read read setup "${others[@]}" >>"$work/failures.txt"
arm read "${tokens[@]}"
run_tf read_token apply -refresh-only -auto-approve -parallelism=100 -json
disarm
check read read_token setup "${tokens[@]}" >>"$work/failures.txt"
cp "$work/before-read.tfstate" terraform.tfstate

# The update's plan in the host's own words, for the secrets scan below.
write_config second >"$work/tf/main.tf"
"$tf" plan -refresh=false -no-color -parallelism=100 -out="$work/update.plan" >"$work/plan.out" 2>&1 ||
  { tail -20 "$work/plan.out"; fail "plan of the update"; }
arm update
run_tf update apply -auto-approve -parallelism=100 -json "$work/update.plan"
disarm
check update update setup >>"$work/failures.txt"

arm delete
run_tf delete destroy -refresh=false -auto-approve -parallelism=100 -json
disarm
check delete delete update >>"$work/failures.txt"

# What follows a create request fails, under every kind that fails a request
# (but not the sign-in: the create's own would fail first), on nodes back at
# their seed and with an empty state: what the cluster created is in the
# state.
tokens_issued >"$work/tokens-before-later.txt"
admin_all POST reset
quick_runs
rm -f terraform.tfstate terraform.tfstate.backup
write_config first >"$work/tf/main.tf"
mapfile -t failing < <(of_kinds failing)
sim_states later-before
arm later "${failing[@]}"
run_tf later apply -auto-approve -parallelism=100 -json
disarm
sim_states later
check_created later reached "${failing[@]}" >>"$work/failures.txt"

if [ -s "$work/failures.txt" ]; then
  cat "$work/failures.txt" >&2
  fail "$(wc -l <"$work/failures.txt") cells of the fault table did not hold"
fi
if grep -E "plugin process exited:.*error=|Plugin did not respond|panic:" "$work/tf.log" | head -5 | grep -q .; then
  fail "a provider process crashed"
fi

# Secrets: every password, the CA certificate and every token issued.
printf '%s\n' "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD" "$PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD" "$ca_marker" \
  >"$work/secrets.txt"
tokens_issued >>"$work/secrets.txt"
cat "$work/tokens-before-later.txt" >>"$work/secrets.txt"
tokens=$(($(wc -l <"$work/secrets.txt") - 4))
[ "$tokens" -gt 100 ] || fail "only $tokens tokens were issued"
if grep -F -f "$work/secrets.txt" "$work/tf.log" "$work"/*.out >"$work/leaks.txt"; then
  cut -c1-160 "$work/leaks.txt" | head -5 >&2
  fail "a secret reached the host's log or the output"
fi
check_host_log
echo "ok: $($tf version | head -1): ${#kinds[@]} kinds of fault against $(echo "$table" | wc -l) callbacks held, whatever the cluster created was in the state; $tokens tokens and 4 secrets appear nowhere"
