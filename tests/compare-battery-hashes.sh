#!/bin/sh
# Compares the battery's block hashes (tests/render_battery.cpp) of every
# build present under build/: each must equal the others line for line.
# Fails on the first difference, naming the builds and the first block.
cd "$(dirname "$0")/.." || exit 2
reference=""
count=0
status=0
for f in build/*/battery-hashes.txt; do
  [ -f "$f" ] || continue
  count=$((count + 1))
  if [ -z "$reference" ]; then
    reference=$f
  elif ! cmp -s "$reference" "$f"; then
    echo "battery hashes differ: $reference and $f, first at:"
    diff "$reference" "$f" | sed -n '2p;4p'
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no battery hashes under build/: run the render_battery test first"
  exit 1
fi
[ "$status" -eq 0 ] && echo "battery hashes identical on $count builds: $(tail -n 1 "$reference")"
exit $status
