#!/bin/sh
# The kernel's rooms depend one way: maths <- lanes <- stages <- schedules <-
# the kernel at core/'s top. A header may include its own room and the rooms
# before it, never one after; only the kernel includes the parameter table's
# folder besides the stages. Prints each include that breaks this.
set -eu
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    core/maths/*) echo 1 ;;
    core/lanes/*) echo 2 ;;
    core/stages/*) echo 3 ;;
    core/schedules/*) echo 4 ;;
    core/*/*) echo unknown ;;
    core/*) echo 5 ;;
  esac
}
status=0
for header in $(find core -name '*.h' | sort); do
  own=$(rank "$header")
  if [ "$own" = unknown ]; then
    echo "$header: a folder of core/ outside the rooms" >&2
    status=1
    continue
  fi
  for included in $(sed -n 's/^#include "\(core\/[^"]*\)"/\1/p' "$header"); do
    [ -f "$included" ] || { echo "$header: includes $included, which is not there" >&2; status=1; continue; }
    theirs=$(rank "$included")
    if [ "$theirs" = unknown ] || [ "$theirs" -gt "$own" ]; then
      echo "$header: includes $included, a later room" >&2
      status=1
    fi
  done
  if [ "$own" -lt 3 ] && grep -q '^#include "params/' "$header"; then
    echo "$header: the maths and the lanes know nothing of the parameters" >&2
    status=1
  fi
done
exit $status
