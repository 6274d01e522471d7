#!/usr/bin/env bash
# Answers that are not UTF-8, through the shipped provider under the real
# Terraform CLI: the registration of a VMware source is answered 201 with its
# id, and the read that closes the create meets a 503 whose body is stray
# bytes or an error page in ISO-8859-1; a refresh during `terraform plan`
# meets the same pages. The host must get an answer it can read (no plug-in
# error), show the cluster's text with U+FFFD in place of each bad byte, keep
# the source in the state with its identifier, and plan on with the warning
# that the source could not be checked. Neither the provider's log lines nor
# the state may hold a byte that is not UTF-8.
provider=$1 sim=$2 addr=127.42.0.10
source "$(dirname "$0")/lib.sh"

export TRELVANE_SOURCE_VMWARE_PASSWORD="vc-$RANDOM-$RANDOM-secret"
start_sim "$addr"
admin() {  # $1: method, $2: admin path, $3: JSON body
  curl -sS -f --cacert "$work/ca.pem" -X "$1" -H 'Content-Type: application/json' -d "${3:-}" \
    "https://$addr/simulator/$2" >/dev/null
}
source_config "$addr" >"$work/tf/main.tf"
tf_init
cd "$work/tf"

# Each row: the command the page meets (apply: the create's closing read;
# plan: the refresh), the page's bytes as printf reads them, its content type,
# and the text the host must show, with U+FFFD for each byte that is not UTF-8.
table=$(cat <<'ROWS'
apply | cluster busy \x9b\xff                       | application/json | cluster busy ��
apply | <html><p>r\xe9essayez plus tard</p></html>   | text/html        | r�essayez plus tard
plan  | cluster busy \x9b\xff                       | application/json | cluster busy ��
plan  | <html><p>r\xe9essayez plus tard</p></html>   | text/html        | r�essayez plus tard
ROWS
)
n=0
while IFS='|' read -r cmd page type shown; do
  cmd=$(trim "$cmd") page=$(trim "$page") type=$(trim "$type") shown=$(trim "$shown")
  n=$((n + 1))
  out=$work/row$n.out
  rule=$(jq -c -n --arg b "$(printf "$page" | base64 -w0)" --arg t "$type" \
    '{method: "GET", path: "/public/protectionSources", status: 503, contentType: $t, bodyBase64: $b, times: 1}')
  if [ "$cmd" = apply ]; then
    "$tf" destroy -auto-approve >"$work/destroy$n.out" 2>&1 || { cat "$work/destroy$n.out"; fail "row $n: destroy before"; }
    admin POST faults "$rule"
    set +e
    "$tf" apply -auto-approve -no-color >"$out" 2>&1
    set -e
  else
    "$tf" apply -auto-approve >"$work/setup$n.out" 2>&1 || { cat "$work/setup$n.out"; fail "row $n: apply before"; }
    admin POST faults "$rule"
    "$tf" plan -no-color >"$out" 2>&1 || { cat "$out"; fail "row $n: plan failed while the source could not be checked"; }
    # Terraform 0.13 drops the warnings of a refresh: there a plan only has
    # to succeed.
    if [ "$tf_line" = 1 ]; then
      grep -q "^Warning: Could not check VMware protection source" "$out" || { cat "$out"; fail "row $n: no warning"; }
    fi
  fi
  admin DELETE faults
  if grep -q -i -E "Plugin error|invalid UTF-8|Planning failed" "$out"; then cat "$out"; fail "row $n ($cmd, $page): the host could not read the answer"; fi
  # Terraform wraps a detail at blanks.
  if [ "$cmd" = apply ] || [ "$tf_line" = 1 ]; then
    flat "$out" | grep -q -F -- "$shown" || { cat "$out"; fail "row $n ($cmd, $page): the cluster's text is not shown as '$shown'"; }
  fi
  [ -n "$(state_id trelvane_source_vmware.vc)" ] || { cat "$out"; fail "row $n ($cmd, $page): the source is not in the state"; }
done <<<"$table"

# Nothing the provider logged, nor the state, holds a byte that is not UTF-8.
for f in "$work/tf.log" terraform.tfstate; do
  iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1 || fail "$f holds bytes that are not UTF-8"
done
check_host_log "$TRELVANE_PASSWORD" "$TRELVANE_SOURCE_VMWARE_PASSWORD"
echo "ok: $($tf version | head -1): $n answers that are not UTF-8 reached the host readable, the source kept"
