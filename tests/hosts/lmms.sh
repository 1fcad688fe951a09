#!/bin/sh
# Renders the test input through LMMS 1.2 from the command line, with
# Tandrel32.dll on a sample track, run by LMMS's wine VST server; compares the
# render with vst-render's (the Win32 build, under wine) of the same input and
# settings. A second render loads the trace shim and lists what LMMS called.
set -eu
host_name=lmms
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/hosts/common.sh"
win32="$root/build/win32"
plugin="$win32/vst/Tandrel32.dll"
require "$plugin" "$win32/tests/hosts/TandrelTrace32.dll" "$win32/tests/vst/vst-render.exe" "$compare_tool"

work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-lmms.XXXXXX")
# A private wine prefix. LMMS's VST server opens a window even when it runs
# headless, and spins forever without a display: wine's null graphics driver
# gives it one that needs no X server. Whatever still runs in the prefix at
# the end (a server that a timeout left behind) is ended with it.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver --kill 2> /dev/null; rm -rf "$work"' EXIT
# LMMS's sample player drops the last frames of its file: the input is padded
# with silence, and only its own length is compared.
pad=4096
make_input "$work/input" "$pad"

timeout 300 wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot failed"; }
timeout 300 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null 2>&1
timeout 300 wineserver --wait

# LMMS restores the plug-in from its chunk: the ten parameters in index order.
chunk=$(python3 -c '
import base64, struct, sys
values = dict(s.split("=") for s in sys.argv[1:])
print(base64.b64encode(struct.pack("<10f", *(float(values[str(i)]) for i in range(10)))).decode())
' $settings)
# The clip spans the padded file: 48 ticks a beat at 140 bpm, 112 a second.
ticks=$(( (frames + pad) * 112 / rate + 1 ))

# render NAME LIBRARY...: the project in $work/NAME loads the first library.
render() {
  name=$1
  shift
  dir="$work/$name"
  mkdir -p "$dir/home"
  cp "$@" "$dir/"
  sed -e "s|@PLUGIN@|$dir/$(basename "$1")|g" -e "s|@CHUNK@|$chunk|" -e "s|@TICKS@|$ticks|" \
    -e "s|@INPUT@|$work/input.wav|" "$root/tests/hosts/lmms/project.mmp.in" > "$dir/project.mmp"
  # -x 1: no oversampling; -a: 32-bit float output. LMMS keeps its settings
  # in the private home.
  HOME="$dir/home" timeout 300 \
    lmms --allowroot render "$dir/project.mmp" -f wav -a -x 1 -s "$rate" -o "$work/$name.wav" \
    > "$dir/render.log" 2>&1 || { cat "$dir/render.log"; fail "the render failed"; }
  grep -q "unique ID: tdrl" "$dir/render.log" || { cat "$dir/render.log"; fail "LMMS did not load the plug-in"; }
}

render direct "$plugin"
render traced "$win32/tests/hosts/TandrelTrace32.dll" "$plugin"

params=""
for s in $settings; do params="$params --param $s"; done
# shellcheck disable=SC2086
wine "$win32/tests/vst/vst-render.exe" "$plugin" "$work/input.f32" "$work/reference.f32" \
  --rate "$rate" --block 256 $params

echo "LMMS with Tandrel32.dll against vst-render.exe:"
compare "$work/direct.wav" "$work/reference.f32"
echo "LMMS with the trace shim against vst-render.exe:"
compare "$work/traced.wav" "$work/reference.f32"
echo "What LMMS called, with counts, in order of first use:"
trace_summary "$work/traced/TandrelTrace32.log"
cp "$work/traced/TandrelTrace32.log" "$build/tests/hosts/lmms-trace.log"
echo "The whole trace: "$build/tests/hosts/lmms-trace.log""
echo "lmms: passed"
