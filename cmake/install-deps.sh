#!/bin/sh
# Installs the Debian packages the build needs. As root it runs apt-get;
# otherwise it prints the exact command and stops.
set -eu
PACKAGES="cmake ninja-build g++ make libgtest-dev libbenchmark-dev libsndfile1-dev pkg-config"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
