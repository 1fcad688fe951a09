#!/bin/sh
# Runs a Windows program under wine, headless and quiet, in the project's own
# prefix (build/wine unless WINEPREFIX is set). The Makefile creates the prefix
# once before the tests, so parallel runs never race its first start.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
