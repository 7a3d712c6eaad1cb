#!/usr/bin/env bash
# ./scripts/run builds the "system" target alone: every program that it and
# the README start (the servers, the host, the add-in and its register tool,
# the viewer and its help page), and nothing of the tests or benchmarks.
set -euo pipefail
source_dir="$1"
build_dir="$2"
ninja="$3"
grep -qx 'bash scripts/build system' "$source_dir/scripts/run" || { echo "scripts/run builds more than 'system'"; exit 1; }
commands="$("$ninja" -C "$build_dir" -t commands system)"
for output in BWDB/BWDB BWDataLog/BWDataLog platform/ide/host/tracelet-ide TLAddin/Tracelet2000.so \
              TLAddin/tracelet2000-register TLViewer/TLViewer TLViewer/help/TL2000.html; do
  grep -Eq "(-o |$build_dir/)$output( |\$)" <<<"$commands" || { echo "'system' does not make $output"; exit 1; }
done
for service in com.brackwell.BWDB com.brackwell.BWDataLog; do
  [ -f "$build_dir/dbus-services/$service.service" ] || { echo "no $service.service"; exit 1; }
done
if grep -Eo -- "-o (tests|bench|scripts)/[^ ]*" <<<"$commands" | head -3 | grep .; then
  echo "'system' builds tests, benchmarks or the pictures' program"
  exit 1
fi
echo "PASS: 'system' takes $(wc -l <<<"$commands") build steps"
