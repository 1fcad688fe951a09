#!/bin/sh
# The soak of `make soak`: each deliverable through its driver in turn, then
# the table of their figures. Every driver runs even when one fails; the exit
# status is non-zero if any failed.
#
#   tests/soak/run.sh MINUTES WINE_MINUTES SEED
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
minutes=$1
wineMinutes=$2
seed=$3
logs=$root/build/release/tests/soak/logs
mkdir -p "$logs"
status=0
started=$(date +%s)

soak() {
  name=$1
  shift
  echo "== $name"
  "$@" --seed "$seed" > "$logs/$name.log" 2>&1
  result=$?
  cat "$logs/$name.log"
  [ $result -eq 0 ] || status=1
}

soak vst "$root/build/release/tests/soak/vst-soak" "$root/build/release/vst/Tandrel.so" --minutes "$minutes"
soak au "$root/build/release/tests/soak/au-soak" "$root/build/release/au/Tandrel.component" --minutes "$minutes"
soak render "$root/build/release/tests/soak/render-soak" --minutes "$minutes"
soak win64 "$root/cmake/wine-run.sh" "$root/build/win64/tests/soak/vst-soak.exe" \
  "$root/build/win64/vst/Tandrel64.dll" --minutes "$wineMinutes"
soak win32 "$root/cmake/wine-run.sh" "$root/build/win32/tests/soak/vst-soak.exe" \
  "$root/build/win32/vst/Tandrel32.dll" --minutes "$wineMinutes"

echo
echo "| deliverable | audio min | RSS kB start / middle / end | largest output | non-finite | ns/frame first min | ns/frame last min | wall s | verdict |"
echo "|---|---|---|---|---|---|---|---|---|"
for name in vst au render win64 win32; do
  row=$(grep '^| ' "$logs/$name.log" | tail -n 1)
  echo "${row:-| $name | no figures: the driver did not finish | | | | | | | FAIL |}"
done
echo "soak wall time: $(( $(date +%s) - started )) s"
exit $status
