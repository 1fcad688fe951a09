#!/bin/sh
# Installs the Debian packages the build needs. As root it runs apt-get;
# otherwise it prints the exact command and stops.
set -eu
# What configuring the release build and building the renderer need: `demo`
# installs only these. libebur128-dev measures the renderer's loudness;
# libmpfr-dev (the correctly rounded functions' reference), lv2-dev (the LV2
# headers) and liblilv-dev (the LV2 test host) are for other targets, but
# the release build's configuration looks for them.
DEMO_PACKAGES="cmake ninja-build g++ make pkg-config libsndfile1-dev libebur128-dev python3
  libgtest-dev libbenchmark-dev libmpfr-dev lv2-dev liblilv-dev"
PACKAGES="$DEMO_PACKAGES googletest
  binutils g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
  clang-14 lld-16 llvm-14 libc++-14-dev clang-format-14 g++-aarch64-linux-gnu qemu-user
  lilv-utils lv2file sordi ffmpeg groff parallel"
# The LV2 headers are header-only, so the aarch64 build uses them too;
# lv2-dev also has lv2_validate, which runs sordi's sord_validate; lilv-utils
# and lv2file are the hosts the LV2 tests render through. ffmpeg, groff and
# parallel are the renderer's tests' references: loudness, the manual page,
# a batch across machines.
case "${1:-}" in
  demo) PACKAGES=$DEMO_PACKAGES ;;
  # The peer plug-in that the plug-in benchmark measures beside ours.
  bench) PACKAGES="$PACKAGES lsp-plugins-vst" ;;
  # clang and its runtime libraries, libFuzzer among them.
  fuzz) PACKAGES="$PACKAGES clang libclang-rt-14-dev" ;;
esac

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit wine that runs Tandrel32 comes from the i386 architecture.
  case "$missing" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends $missing
else
  echo "Missing packages. Run:" >&2
  case "$missing" in
    *:i386*) echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y$missing" >&2 ;;
    *) echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2 ;;
  esac
  exit 1
fi
