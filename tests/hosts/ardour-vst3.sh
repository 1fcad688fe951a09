#!/bin/sh
# Renders the test input through Ardour 7, headless on its dummy backend,
# with the Linux VST3 bundle Tandrel.vst3 on a stereo track, and compares the
# export with vst3-render's render of the same input and settings; vst3-render
# and vst-render must agree exactly. A second session loads the trace shim's
# bundle instead and lists what Ardour called.
set -eu
host_name=ardour-vst3
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/hosts/common.sh"
here="$root/tests/hosts/ardour"
. "$here/render-session.sh"
bundle="$build/vst3/Tandrel.vst3"
binary="$bundle/Contents/x86_64-linux/Tandrel.so"
trace_bundle="$build/tests/hosts/TandrelTrace.vst3"
require "$binary" "$trace_bundle/Contents/x86_64-linux/TandrelTrace.so" \
  "$build/tests/vst3/vst3-render" "$build/tests/vst/vst-render" "$compare_tool"

work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-ardour-vst3.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_input "$work/input"

# render NAME BUNDLE: one session in $work/NAME, whose VST3 folder holds only
# BUNDLE (the trace shim's gets the real binary beside its own). Writes NAME.wav.
render() {
  name=$1
  dir="$work/$name"
  mkdir -p "$dir/config" "$dir/cache" "$dir/data" "$dir/home" "$dir/vst3"
  cp -R "$2" "$dir/vst3/"
  scanned="$dir/vst3/$(basename "$2")"
  case "$name" in traced) cp "$binary" "$scanned/Contents/x86_64-linux/" ;; esac
  # Ardour trusts its scan cache only when the cache is newer, in whole
  # seconds, than the module; an old time on the copies settles that.
  find "$dir/vst3" -exec touch -t 202001010000 {} +
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_DATA_HOME="$dir/data" VST3_PATH="$dir/vst3" TANDREL_PLUGIN_TYPE=VST3
  # The Lua tool never scans; Ardour's own scanner fills the cache.
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$scanned" \
    > "$dir/scan.log" 2>&1 || { cat "$dir/scan.log"; fail "the scanner rejected $scanned"; }

  render_session "$dir" "$work/$name.wav"
}

render direct "$bundle"
render traced "$trace_bundle"

params=""
for s in $settings; do params="$params --param $s"; done
# shellcheck disable=SC2086
"$build/tests/vst3/vst3-render" "$bundle" "$work/input.f32" "$work/reference.f32" \
  --rate "$rate" --block 1024 $params
compare_renders Tandrel.vst3 vst3-render
log="$work/traced/vst3/TandrelTrace.vst3/Contents/x86_64-linux/TandrelTrace.log"
echo "What Ardour called (scanner, session creation, check, export), with counts, in order of first use:"
awk '
  /^  \(the line above/ { count[last] += $5; next }
  {
    if ($1 == "queryInterface" || $1 == "factory") { key = $0; sub(/ = .*/, "", key); r = $0; sub(/.* = /, "", r); key = key " = " r }
    else if ($1 == "process") key = "process mode " $3 ($0 ~ / points / ? ", with points" : "")
    else if ($1 ~ /^(getBusCount|getBusInfo|activateBus)$/) key = $1 " " $2 " " $3
    else if ($1 == "createInstance") { key = $1 " " $2 " " $3; sub(/,$/, "", key) }
    else { key = $1; sub(/:$/, "", key) }
    if (!(key in count)) order[n++] = key
    count[key]++
    last = key
  }
  END { for (i = 0; i < n; i++) printf "  %6d  %s\n", count[order[i]], order[i] }
' "$log"
cp "$log" "$build/tests/hosts/ardour-vst3-trace.log"
echo "The whole trace: $build/tests/hosts/ardour-vst3-trace.log"
echo "ardour-vst3: passed"
