#!/bin/sh
# Renders the test input through Ardour 7, headless on its dummy backend,
# with the LV2 bundle Tandrel.lv2 on a stereo track, inserted by its URI, and
# compares the export with lv2-render's render of the same input and
# settings; lv2-render and vst-render must agree exactly. A second session
# loads the trace shim's bundle instead and lists what Ardour called.
set -eu
host_name=ardour-lv2
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/hosts/common.sh"
here="$root/tests/hosts/ardour"
. "$here/render-session.sh"
bundle="$build/lv2/Tandrel.lv2"
trace_bundle="$build/tests/hosts/TandrelTrace.lv2"
plugin_id=urn:quillworks:tandrel
require "$bundle/Tandrel.so" "$trace_bundle/TandrelTrace.so" \
  "$build/tests/lv2/lv2-render" "$build/tests/vst/vst-render" "$compare_tool"

work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-ardour-lv2.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_input "$work/input"

# render NAME BUNDLE: one session in $work/NAME, whose LV2 folder holds only
# BUNDLE (the trace shim's gets the real binary beside its own). Ardour finds
# LV2 plug-ins through LV2_PATH when it starts, without a scanner. Writes NAME.wav.
render() {
  name=$1
  dir="$work/$name"
  mkdir -p "$dir/config" "$dir/cache" "$dir/data" "$dir/home" "$dir/lv2"
  cp -R "$2" "$dir/lv2/"
  case "$name" in traced) cp "$bundle/Tandrel.so" "$dir/lv2/$(basename "$2")/" ;; esac
  export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
    XDG_DATA_HOME="$dir/data" LV2_PATH="$dir/lv2:/usr/lib/lv2" TANDREL_PLUGIN_TYPE=LV2
  render_session "$dir" "$work/$name.wav"
}

render direct "$bundle"
render traced "$trace_bundle"

params=""
for s in $settings; do params="$params --param $s"; done
# shellcheck disable=SC2086
LV2_PATH="$build/lv2:/usr/lib/lv2" "$build/tests/lv2/lv2-render" "$plugin_id" \
  "$work/input.f32" "$work/reference.f32" --rate "$rate" --block 1024 $params
compare_renders Tandrel.lv2 lv2-render
log="$work/traced/lv2/TandrelTrace.lv2/TandrelTrace.log"
echo "What Ardour called (session creation, check, export), with counts, in order of first use:"
awk '
  /^  \(the line above/ { count[last] += $5; next }
  {
    key = $0
    if ($1 == "instantiate" && $2 == "at") key = "instantiate at " $3 " Hz"
    if (!(key in count)) order[n++] = key
    count[key]++
    last = key
  }
  END { for (i = 0; i < n; i++) printf "  %6d  %s\n", count[order[i]], order[i] }
' "$log"
cp "$log" "$build/tests/hosts/ardour-lv2-trace.log"
echo "The whole trace: $build/tests/hosts/ardour-lv2-trace.log"
echo "ardour-lv2: passed"
