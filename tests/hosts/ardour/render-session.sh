# render_session DIR OUTPUT.wav: with the plug-in scanned into DIR's cache,
# creates the session DIR/tandrel with the plug-in on a stereo track set to
# $settings, places the test input ($work/input-L.wav, -R.wav, $frames long)
# on it, checks the session as written and exports it at $rate to OUTPUT.wav.
# The plug-in is looked up by $plugin_id, its name Tandrel unless the caller
# names it otherwise (an LV2 plug-in by its URI).
# One process per stage: closing a second session in one process hangs. The
# interchange folder takes the name of the session folder.
render_session() {
  session="$1/tandrel"
  # shellcheck disable=SC2086
  timeout 300 ardour7-lua "$here/create-session.lua" "$session" tandrel "$rate" "${plugin_id:-Tandrel}" $settings \
    > "$1/create.log" 2>&1 || { cat "$1/create.log"; fail "cannot create the session"; }
  audio="$session/interchange/tandrel/audiofiles"
  cp "$work/input-L.wav" "$work/input-R.wav" "$audio/"
  python3 "$here/add-region.py" "$session/tandrel.ardour" Input "$frames" input-L.wav input-R.wav
  # shellcheck disable=SC2086
  timeout 300 ardour7-lua "$here/check-session.lua" "$session" tandrel "$frames" $settings \
    > "$1/check.log" 2>&1 || { cat "$1/check.log"; fail "the session is not as written"; }
  grep '^session checked' "$1/check.log"
  timeout 300 ardour7-export -b float -o "$2" "$session" tandrel \
    > "$1/export.log" 2>&1 || { cat "$1/export.log"; fail "the export failed"; }
}

# compare_renders FILE TOOL: $work/reference.f32, TOOL's render of the test
# input with $settings, must equal vst-render's with Tandrel.so bit for bit;
# then both sessions' exports, $work/direct.wav with FILE and
# $work/traced.wav with the trace shim, are compared with it.
compare_renders() {
  # shellcheck disable=SC2086
  "$build/tests/vst/vst-render" "$build/vst/Tandrel.so" "$work/input.f32" "$work/vst2.f32" \
    --rate "$rate" --block 1024 $params
  cmp -s "$work/reference.f32" "$work/vst2.f32" || fail "$2 and vst-render differ"
  echo "$2 with $1 and vst-render with Tandrel.so: the same bits"

  echo "Ardour with $1 against $2:"
  compare --exact-length "$work/direct.wav" "$work/reference.f32"
  echo "Ardour with the trace shim against $2:"
  compare --exact-length "$work/traced.wav" "$work/reference.f32"
}
