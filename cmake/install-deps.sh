#!/bin/sh
# Installs the Debian packages the build needs. As root it runs apt-get;
# otherwise it prints the exact command and stops.
set -eu
PACKAGES="cmake ninja-build g++ make libgtest-dev libbenchmark-dev googletest
  binutils g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
  libsndfile1-dev pkg-config clang-14 lld-16 llvm-14 libc++-14-dev python3 libmpfr-dev
  clang-format-14 g++-aarch64-linux-gnu qemu-user libebur128-dev ffmpeg groff parallel"
# libmpfr-dev is the reference of the correctly rounded functions' tests only.
# libebur128-dev measures the renderer's loudness; ffmpeg, groff and parallel
# are the renderer's tests' references: loudness, the man page, a batch.
# `bench` adds the peer plug-in that the plug-in benchmark measures beside ours.
[ "${1:-}" = bench ] && PACKAGES="$PACKAGES lsp-plugins-vst"
# `fuzz` adds clang and its runtime libraries, libFuzzer among them.
[ "${1:-}" = fuzz ] && PACKAGES="$PACKAGES clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit wine that runs Tandrel32 comes from the i386 architecture.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends $missing
else
  echo "Missing packages. Run:" >&2
  echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
