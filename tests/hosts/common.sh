# Shared by the real-host scripts: the build's outputs, the test input, the
# plug-in settings and the comparison with our own host's render.
# Sourced with $root set to the repository.

build="$root/build/release"
compare_tool="$build/tests/hosts/host-render-compare"

# Not the plug-in's default rate of 44100 Hz, so a render that agrees shows
# that the rate the host sets reaches the kernel.
rate=48000
frames=48000

# All ten parameters, by index. High and LMid move off centre, HighF and
# BassF move two crossovers. Fader 0.25 is gain 0.5, the value the fader ramp
# starts from, so neither host's first block fades in. Thresh stays at 1.0,
# where the dynamics pass the signal unchanged: their windows' phase counts
# every frame a host has played, and a real host plays silence before the audio.
settings="0=0.6 1=0.5 2=0.45 3=0.5 4=0.7 5=0.5 6=0.5 7=0.3 8=1 9=0.25"

# The renders agree to this many float ulps of the larger of the two samples,
# counted at no less than $floor, the scale of the output (it peaks at 0.18).
# The noise seeds, which each host's own rand() decides, reach only the
# denormal guard (on the silence a host plays before the audio, whose trace
# fades within the first few dozen frames) and the dither (at most one ulp).
bound_ulps=4
floor=0.125

fail() { echo "$host_name: $*" >&2; exit 1; }

# require FILE...: each of the build's outputs a script needs must exist.
require() {
  for f in "$@"; do
    [ -e "$f" ] || fail "missing $f: run make first"
  done
}

# make_input PREFIX [PAD]: the test input as PREFIX.f32, PREFIX.wav,
# PREFIX-L.wav and PREFIX-R.wav (make-input.py).
make_input() {
  python3 "$root/tests/hosts/make-input.py" "$1" "$frames" "$rate" "${2:-0}"
}

# compare [--exact-length] HOST.wav REFERENCE.f32: the host's export against
# our render, by host-render-compare.
compare() {
  "$compare_tool" "$@" "$rate" "$bound_ulps" "$floor" || fail "the renders differ"
}

# trace_summary LOG: every call a trace log recorded, with its count, in
# order of first use; capability queries are listed with their text.
trace_summary() {
  awk '
    /^process |^effect: / { next }
    /^  \(the line above/ { count[last] += $4; next }
    {
      if ($1 == "plug-in") key = "plug-in -> host " $4
      else if ($1 ~ /^effCanDo/) { key = $0; sub(/ = .*/, "", key) }
      else key = $1
      if (!(key in count)) order[n++] = key
      count[key]++
      last = key
    }
    END { for (i = 0; i < n; i++) printf "  %6d  %s\n", count[order[i]], order[i] }
  ' "$1"
}
