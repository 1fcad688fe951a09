#!/bin/sh
# What `make install` puts in place and `make uninstall` takes away again:
#   packaging/install.sh install|uninstall BUILD_DIR
# The renderer and its manual page go under PREFIX (default /usr/local), the
# plug-ins into the per-user folders VST_PATH (~/.vst), VST3_DIR (~/.vst3),
# LV2_DIR (~/.lv2) and CLAP_DIR (~/.clap).
# DESTDIR, when set, is put in front of every path, so a staged install
# writes nothing outside it.
set -eu
action=$1
build=$2
prefix=${PREFIX:-/usr/local}
root=${DESTDIR:-}
vstFolder=${VST_PATH:-$HOME/.vst}
vst3Folder=${VST3_DIR:-$HOME/.vst3}
lv2Folder=${LV2_DIR:-$HOME/.lv2}
clapFolder=${CLAP_DIR:-$HOME/.clap}

# place SOURCE FOLDER MODE: SOURCE of the build goes into FOLDER under its
# own name; a bundle (a folder) replaces the one there, whole.
place() {
  source=$build/$1
  target=$root$2/${1##*/}
  case $step in
    check)
      [ -e "$source" ] || { echo "install: $source is not built" >&2; exit 1; } ;;
    install)
      mkdir -p "$root$2"
      if [ -d "$source" ]; then
        rm -rf "$target"
        cp -R "$source" "$target"
      else
        install -m "$3" "$source" "$target"
      fi
      echo "installed $target" ;;
    uninstall)
      if [ -e "$target" ] || [ -L "$target" ]; then
        rm -rf "$target"
        echo "removed $target"
      fi ;;
  esac
}

# One line a deliverable.
everything() {
  place cli/tandrel-render "$prefix/bin" 755
  place cli/tandrel-render.1 "$prefix/share/man/man1" 644
  place vst/Tandrel.so "$vstFolder" 755
  place vst3/Tandrel.vst3 "$vst3Folder" -
  place lv2/Tandrel.lv2 "$lv2Folder" -
  place clap/Tandrel.clap "$clapFolder" 755
}

case $action in
  install)
    # Every piece must be there before anything is copied.
    step=check everything
    step=install everything ;;
  uninstall)
    step=uninstall everything ;;
  *)
    echo "usage: $0 install|uninstall BUILD_DIR" >&2
    exit 2 ;;
esac
