#!/bin/sh
# Checks every slice of a macOS bundle's executable, with the architectures
# it must hold: exports exactly the names given with -e (the Audio Unit's
# _TandrelEntry and _TandrelFactory without any), loads only the system
# libraries that have stubs, carries a minimum-OS load command, and leaves
# undefined only names the stub list declares.
#   check-slices.sh [-e EXPORT]... EXECUTABLE STUB_LIST ARCH...
set -eu
expected_exports=""
while getopts e: option; do
  case $option in
    e) expected_exports="$expected_exports $OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$expected_exports" ] || expected_exports="_TandrelEntry _TandrelFactory"
expected_exports=$(printf '%s\n' $expected_exports | sort | tr '\n' ' ')
executable=$1 stubs=$2
shift 2
fail() { echo "check-slices: $executable: $*" >&2; exit 1; }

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
  exports=$(llvm-nm-14 --arch="$arch" -g --defined-only "$executable" | awk '{print $3}' | sort | tr '\n' ' ')
  [ "$exports" = "$expected_exports" ] || fail "$arch: exports $exports, expected $expected_exports"
  for name in $(llvm-nm-14 --arch="$arch" -u "$executable" | awk '{print $NF}'); do
    echo "$declared" | grep -qxF -- "$name" || fail "$arch: $name is undefined and no stub declares it"
  done
  echo "check-slices: $arch: exports, libraries, minimum OS and undefined names as expected"
done
