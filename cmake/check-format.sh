#!/bin/sh
# Keeps the C++ sources in the house style of .clang-format, as Debian's
# clang-format 14 lays it out (other versions differ in places).
#   check-format.sh          lists the files that differ and fails if any do
#   check-format.sh --apply  rewrites them in place
set -eu
cd "$(dirname "$0")/.."
clang_format=clang-format-14

# Every tracked C++ source except the tables that generate_tables writes.
files=$(git ls-files '*.cpp' '*.h' | grep -vxF core/maths/CorrectlyRoundedTables.h)

if [ "${1:-}" = --apply ]; then
  echo "$files" | xargs "$clang_format" -i
  exit 0
fi

differing=""
for file in $files; do
  "$clang_format" "$file" | cmp -s - "$file" || differing="$differing $file"
done
if [ -n "$differing" ]; then
  echo "Not in the house style (make format rewrites them):" >&2
  for file in $differing; do echo "  $file" >&2; done
  exit 1
fi
