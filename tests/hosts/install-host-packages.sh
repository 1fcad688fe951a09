#!/bin/sh
# Installs the real hosts the plug-ins are tried in (170 MB to fetch, 640 MB
# installed, on top of the packages of cmake/install-deps.sh): Ardour 7
# (loads the Linux build) and the 32-bit LMMS with its wine VST server (loads
# Tandrel32.dll); the scripts write their files with python3. Only Debian's
# i386 LMMS has VST support, so it replaces any amd64 LMMS.
set -eu
PACKAGES="ardour lmms:i386 lmms-vst-server:i386 wine wine32:i386 python3"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing host packages. Run:" >&2
  dpkg --print-foreign-architectures | grep -qx i386 || echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get -o DPkg::Lock::Timeout=900 update -q
apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends $missing
