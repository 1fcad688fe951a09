#!/bin/sh
# compare-native-render.sh NATIVE_BUILD WORK TOOL BUNDLE EMULATOR...
# Renders lv2-descriptor-render's scene through this cross build's bundle
# under EMULATOR, and through the native build's with its own tool; the two
# renders must be the same bytes, and the bundles' descriptions the same text.
set -eu
native=$1 work=$2 tool=$3 bundle=$4
shift 4
native_tool="$native/tests/lv2/lv2-descriptor-render"
[ -x "$native_tool" ] || { echo "no $native_tool: build the release preset first" >&2; exit 1; }
for ttl in manifest.ttl Tandrel.ttl; do
  cmp "$native/lv2/Tandrel.lv2/$ttl" "$bundle/$ttl" || { echo "the bundles' $ttl differ" >&2; exit 1; }
done
"$native_tool" "$native/lv2/Tandrel.lv2" "$work/native-render.f32"
"$@" "$tool" "$bundle" "$work/cross-render.f32"
if ! cmp "$work/native-render.f32" "$work/cross-render.f32"; then
  echo "the LV2 renders of $bundle and $native/lv2/Tandrel.lv2 differ" >&2
  exit 1
fi
echo "the LV2 bundles render the same $(wc -c < "$work/native-render.f32") bytes:" \
  "$(sha256sum < "$work/native-render.f32" | cut -c1-16)"
