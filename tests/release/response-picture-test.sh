#!/bin/sh
# The README's picture, docs/response.svg, is what the renderer draws now at
# the demo's setting (DEMO_SETTING in the Makefile) and 44.1 kHz, the demo
# mix's rate:
#   response-picture-test.sh SOURCE_DIR TANDREL_RENDER
set -eu
source=$1
render=$2
setting=$(sed -n 's/^DEMO_SETTING := //p' "$source/Makefile")
[ -n "$setting" ] || { echo "FAIL: no DEMO_SETTING in the Makefile" >&2; exit 1; }
fresh=$(mktemp --suffix=.svg)
trap 'rm -f "$fresh"' EXIT
# The setting is a list of options, split as make splits it.
# shellcheck disable=SC2086
"$render" $setting --plot "$fresh"
if ! cmp -s "$fresh" "$source/docs/response.svg"; then
  echo "FAIL: docs/response.svg is not what the renderer draws; redraw it with" >&2
  echo "  build/release/cli/tandrel-render $setting --plot docs/response.svg" >&2
  exit 1
fi
echo "docs/response.svg is the renderer's drawing"
