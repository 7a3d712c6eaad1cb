#!/usr/bin/env bash
# The run script's data directory is owner-only from its creation on, like the
# log store's own, whatever the caller's umask; a second run changes nothing.
set -euo pipefail
source_dir="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
data="$root/share/Tracelet2000"
umask 022
printed="$(TRACELET_HOME="$data" bash "$source_dir/scripts/prepare-data")"
[ "$printed" = "$data" ] || { echo "printed '$printed', not '$data'"; exit 1; }
for dir in "$data" "$data/samples"; do
  mode="$(stat -c %a "$dir")"
  [ "$mode" = 700 ] || { echo "$dir has mode $mode"; exit 1; }
done
[ -f "$data/samples/Payroll/Payroll.vbp" ] || { echo "no sample project"; exit 1; }
TRACELET_HOME="$data" bash "$source_dir/scripts/prepare-data" >/dev/null
[ "$(stat -c %a "$data")" = 700 ] || { echo "second run changed the mode"; exit 1; }
echo "PASS"
