#!/bin/sh
# lv2-tools-test.sh BUILD MAKE_INPUT
# The bundle of BUILD through the real LV2 tools, found on $LV2_PATH:
# lv2_validate passes its Turtle files with no warning, and lv2file (at its
# default block of 512 frames, with -b 1 and -b 4096), lv2apply (one frame
# at a time) and our lv2-render each render the test input to the same bits
# as vst-render with the same block size, all with the C library's default
# rand() seed.
set -eu
build=$1 make_input=$2
bundle="$build/lv2/Tandrel.lv2"
uri=urn:quillworks:tandrel
work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-lv2-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "lv2 tools: $*" >&2; exit 1; }

# lv2_validate names a schema file it skips on stderr; anything else it
# says besides its count is a finding.
lv2_validate "$bundle/manifest.ttl" "$bundle/Tandrel.ttl" > "$work/validate.log" 2>&1 ||
  { cat "$work/validate.log"; fail "lv2_validate failed"; }
findings=$(grep -v -e '^Skipping file /usr/lib/lv2/' -e '^Found 0 errors among' "$work/validate.log" || true)
[ -z "$findings" ] || { cat "$work/validate.log"; fail "lv2_validate has findings"; }
grep '^Found 0 errors' "$work/validate.log"

python3 "$make_input" "$work/input" 24000 48000
# The same setting by port symbol and by parameter index.
symbols="high:0.6 highf:0.7 bassf:0.3 thresh:0.7 fader:0.4"
indices="0=0.6 4=0.7 7=0.3 8=0.7 9=0.4"

# wav_data IN.wav OUT.f32: the samples of a float WAV, as raw float32.
wav_data() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
pos = 12
while pos < len(data):
    kind, size = struct.unpack("<4sI", data[pos:pos + 8])
    if kind == b"fmt ":
        tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        assert (tag, channels, bits) in ((3, 2, 32), (0xFFFE, 2, 32)), "not stereo float32"
    if kind == b"data":
        open(sys.argv[2], "wb").write(data[pos + 8:pos + 8 + size])
        break
    pos += 8 + size + (size & 1)
PY
}

# reference BLOCK: vst-render's render at that block size.
reference() {
  params=""
  for s in $indices; do params="$params --param $s"; done
  # shellcheck disable=SC2086
  "$build/tests/vst/vst-render" "$build/vst/Tandrel.so" "$work/input.f32" "$work/vst-$1.f32" \
    --rate 48000 --block "$1" $params
}

# same NAME OUT.f32 BLOCK: a render against vst-render's.
same() {
  [ -f "$work/vst-$3.f32" ] || reference "$3"
  cmp -s "$2" "$work/vst-$3.f32" || fail "$1 and vst-render --block $3 differ"
  echo "$1: the bits of vst-render --block $3"
}

lv2file_params=""
for s in $symbols; do lv2file_params="$lv2file_params -p $s"; done
# lv2file BLOCK [OPTION...]: lv2file's render with the options, at that block size.
lv2file_render() {
  block=$1
  shift
  # shellcheck disable=SC2086
  lv2file "$@" $lv2file_params -i "$work/input.wav" -o "$work/lv2file-$block.wav" "$uri" \
    > "$work/lv2file-$block.log" 2>&1 || { cat "$work/lv2file-$block.log"; fail "lv2file failed"; }
  wav_data "$work/lv2file-$block.wav" "$work/lv2file-$block.f32"
  same "lv2file ${*:-at its default block}" "$work/lv2file-$block.f32" "$block"
}
lv2file_render 512
lv2file_render 1 -b 1
lv2file_render 4096 -b 4096

lv2apply_params=""
for s in $symbols; do lv2apply_params="$lv2apply_params -c ${s%%:*} ${s#*:}"; done
# shellcheck disable=SC2086
lv2apply $lv2apply_params -i "$work/input.wav" -o "$work/lv2apply.wav" "$uri" \
  > "$work/lv2apply.log" 2>&1 || { cat "$work/lv2apply.log"; fail "lv2apply failed"; }
wav_data "$work/lv2apply.wav" "$work/lv2apply.f32"
same lv2apply "$work/lv2apply.f32" 1

params=""
for s in $indices; do params="$params --param $s"; done
for block in 1 512 1000; do
  # shellcheck disable=SC2086
  "$build/tests/lv2/lv2-render" "$uri" "$work/input.f32" "$work/lv2-render-$block.f32" \
    --rate 48000 --block "$block" $params
  same "lv2-render --block $block" "$work/lv2-render-$block.f32" "$block"
done
echo "lv2 tools: passed"
