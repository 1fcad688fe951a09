#!/bin/sh
# Runs every real-host script, each to its end whatever the others did, and
# closes with the count of passed and failed hosts.
here=$(cd "$(dirname "$0")" && pwd)
passed=0
failed=0
for script in "$here/ardour.sh" "$here/ardour-vst3.sh" "$here/ardour-lv2.sh" "$here/lmms.sh"; do
  echo "== $(basename "$script")"
  if sh "$script"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "hosts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
