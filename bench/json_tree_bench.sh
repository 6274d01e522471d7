#!/usr/bin/env bash
# Decode time and peak memory of synthetic object-tree answers with 100,000
# and 500,000 VMs: generates each file once, then decodes it in a fresh
# process five times and prints the median decode time and peak RSS.
#   bench/json_tree_bench.sh <path to json_tree_bench> [work dir]
set -euo pipefail
bin=${1:?path to the json_tree_bench binary}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
for vms in 100000 500000; do
  file="$work/tree-$vms.json"
  [ -f "$file" ] || "$bin" generate "$vms" "$file"
  runs=()
  for _ in 1 2 3 4 5; do runs+=("$("$bin" decode "$file")"); done
  printf '%s\n' "${runs[@]}"
  median() { printf '%s\n' "${runs[@]}" | sed -n "s/.*$1=\([0-9.]*\).*/\1/p" | sort -n | sed -n 3p; }
  echo "vms=$vms bytes=$(stat -c %s "$file") median_decode_ms=$(median decode_ms) median_walk_ms=$(median walk_ms) median_peak_rss_mib=$(median peak_rss_mib)"
done
