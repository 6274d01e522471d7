#!/usr/bin/env bash
# docs/client.md carries the operation list that `trelvane-api list --markdown`
# prints, between two marker lines.
#   client_doc.sh check  TRELVANE_API DOC   fails when the list in DOC is stale
#   client_doc.sh update TRELVANE_API DOC   writes the current list into DOC
set -euo pipefail
mode=$1 tool=$2 doc=$3
begin='<!-- operations: made by `trelvane-api list --markdown`; refresh with tools/trelvane-api/client_doc.sh update -->'
end='<!-- end of operations -->'

grep -qxF -- "$begin" "$doc" && grep -qxF -- "$end" "$doc" || { echo "$doc lacks the marker lines" >&2; exit 1; }
fresh=$(mktemp) list=$(mktemp)
trap 'rm -f "$fresh" "$list"' EXIT
"$tool" list --markdown >"$list"
awk -v b="$begin" -v e="$end" -v list="$list" '
  $0 == b { print; while ((getline line < list) > 0) print line; skip = 1; next }
  $0 == e { skip = 0 }
  !skip { print }' "$doc" >"$fresh"

case $mode in
  check)
    if ! diff -u "$doc" "$fresh"; then
      echo "$doc is stale: run tools/trelvane-api/client_doc.sh update build/trelvane-api docs/client.md" >&2
      exit 1
    fi ;;
  update) cp "$fresh" "$doc" ;;
  *) echo "usage: client_doc.sh check|update TRELVANE_API DOC" >&2; exit 2 ;;
esac
