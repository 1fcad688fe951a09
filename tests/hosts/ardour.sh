#!/bin/sh
# Renders the test input through Ardour 7, headless on its dummy backend,
# with the Linux build Tandrel.so on a stereo track, and compares the export
# with vst-render's render of the same input and settings. A second session
# loads the trace shim instead and lists what Ardour called.
set -eu
host_name=ardour
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/hosts/common.sh"
here="$root/tests/hosts/ardour"
. "$here/render-session.sh"
plugin="$build/vst/Tandrel.so"
require "$plugin" "$build/tests/hosts/TandrelTrace.so" "$build/tests/vst/vst-render" "$compare_tool"

work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_input "$work/input"

# render NAME LIBRARY...: one session in $work/NAME, whose plug-in folder holds
# the given libraries; Ardour is told only about the first. Writes NAME.wav.
render() {
  name=$1
  shift
  dir="$work/$name"
  mkdir -p "$dir/config" "$dir/cache" "$dir/vst"
  cp "$@" "$dir/vst/"
  # Ardour trusts its scan cache only when the cache is newer, in whole
  # seconds, than the library; an old time on the copies settles that.
  touch -t 202001010000 "$dir/vst/"*
  scanned="$dir/vst/$(basename "$1")"
  export XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" LXVST_PATH="$dir/vst"
  # The Lua tool never scans; Ardour's own scanner fills the cache.
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$scanned" \
    > "$dir/scan.log" 2>&1 || { cat "$dir/scan.log"; fail "the scanner rejected $scanned"; }

  render_session "$dir" "$work/$name.wav"
}

render direct "$plugin"
render traced "$build/tests/hosts/TandrelTrace.so" "$plugin"

params=""
for s in $settings; do params="$params --param $s"; done
# shellcheck disable=SC2086
"$build/tests/vst/vst-render" "$plugin" "$work/input.f32" "$work/reference.f32" \
  --rate "$rate" --block 1024 $params

echo "Ardour with Tandrel.so against vst-render:"
compare --exact-length "$work/direct.wav" "$work/reference.f32"
echo "Ardour with the trace shim against vst-render:"
compare --exact-length "$work/traced.wav" "$work/reference.f32"
echo "What Ardour called (scanner, session creation, check, export), with counts, in order of first use:"
trace_summary "$work/traced/vst/TandrelTrace.log"
cp "$work/traced/vst/TandrelTrace.log" "$build/tests/hosts/ardour-trace.log"
echo "The whole trace: "$build/tests/hosts/ardour-trace.log""
echo "ardour: passed"
