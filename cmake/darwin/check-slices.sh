#!/bin/sh
# Checks every slice of the macOS bundle's executable, with the architectures
# it must hold: exports exactly _TandrelEntry and _TandrelFactory, loads only
# the system libraries that have stubs, carries a minimum-OS load command, and
# leaves undefined only names the stub list declares. An arm64 slice must
# also carry an ad-hoc code signature, without which macOS on Apple silicon
# refuses to load it.
#   check-slices.sh EXECUTABLE STUB_LIST ARCH...
set -eu
executable=$1 stubs=$2
shift 2
fail() { echo "check-slices: $executable: $*" >&2; exit 1; }
# N big-endian bytes at OFFSET of the executable, as a number.
number_at() { od -An -tx1 -j "$1" -N "$2" "$executable" | tr -d ' \n' | sed 's/^/0x/'; }

allowed_libraries=$(grep '^\[' "$stubs" | tr -d '[]' | sort)
declared=$(sed 's/#.*//; /^\[/d; s/[[:space:]]//g; /^$/d' "$stubs" | sort -u)
slices=$(llvm-objdump-14 --macho --universal-headers "$executable" | awk '/^architecture /{print $2}' | sort)
[ -n "$slices" ] || slices=$(llvm-objdump-14 --macho --private-header "$executable" | awk '/MH_MAGIC_64/{print ($2 == "X86_64") ? "x86_64" : "arm64"}')
[ "$slices" = "$(printf '%s\n' "$@" | sort)" ] || fail "slices [$slices], expected [$*]"

for arch in "$@"; do
  headers=$(llvm-objdump-14 --macho --arch="$arch" --private-headers "$executable")
  echo "$headers" | grep -Eq 'cmd LC_(BUILD_VERSION|VERSION_MIN_MACOSX)$' || fail "$arch: no minimum-OS load command"
  libraries=$(echo "$headers" | awk '/cmd LC_LOAD(_WEAK)?_DYLIB$/{getline; getline; print $2}' | sort)
  for library in $libraries; do
    echo "$allowed_libraries" | grep -qx "$library" || fail "$arch: loads $library"
  done
  if [ "$arch" = arm64 ]; then
    # The signature's super blob, then its first blob, the code directory,
    # whose flags hold the ad-hoc bit (0x2).
    signature=$(echo "$headers" | awk '/cmd LC_CODE_SIGNATURE$/{getline; getline; print $2}')
    [ -n "$signature" ] || fail "arm64: no code signature"
    slice=$(llvm-objdump-14 --macho --universal-headers "$executable" |
            awk '/^architecture /{a = $2} a == "arm64" && $1 == "offset" {print $2}')
    at=$((${slice:-0} + signature))
    [ "$(number_at $at 4)" = 0xfade0cc0 ] || fail "arm64: the code signature is no super blob"
    directory=$((at + $(number_at $((at + 16)) 4)))
    [ "$(number_at $directory 4)" = 0xfade0c02 ] || fail "arm64: the code signature has no code directory first"
    [ $(($(number_at $((directory + 12)) 4) & 2)) -eq 2 ] || fail "arm64: the code signature is not ad hoc"
  fi
  exports=$(llvm-nm-14 --arch="$arch" -g --defined-only "$executable" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "_TandrelEntry _TandrelFactory " ] || fail "$arch: exports $exports"
  for name in $(llvm-nm-14 --arch="$arch" -u "$executable" | awk '{print $NF}'); do
    echo "$declared" | grep -qxF -- "$name" || fail "$arch: $name is undefined and no stub declares it"
  done
  echo "check-slices: $arch: exports, libraries, minimum OS and undefined names as expected"
done
