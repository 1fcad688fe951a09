#!/bin/sh
# make install and make uninstall (packaging/install.sh), staged in DESTDIR:
#   install-test.sh SOURCE_DIR BUILD_DIR
# Installs the build's renderer, manual page and plug-ins, checks every file
# and mode, reinstalls over a stale bundle, uninstalls and checks that
# exactly the files that were there before remain; a build with a piece
# missing installs nothing.
set -eu
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The build's deliverables, copied so that the cases can take pieces away.
staged=$work/build
mkdir -p "$staged/cli" "$staged/vst" "$staged/vst3" "$staged/lv2" "$staged/clap"
cp "$build/cli/tandrel-render" "$build/cli/tandrel-render.1" "$staged/cli/"
cp "$build/vst/Tandrel.so" "$staged/vst/"
cp -R "$build/vst3/Tandrel.vst3" "$staged/vst3/"
cp -R "$build/lv2/Tandrel.lv2" "$staged/lv2/"
cp "$build/clap/Tandrel.clap" "$staged/clap/"

export DESTDIR=$work/root HOME=/home/user PREFIX=/usr/local
unset VST_PATH VST3_DIR LV2_DIR CLAP_DIR
run() { sh "$source/packaging/install.sh" "$@" "$staged" > /dev/null; }
files() { (cd "$DESTDIR" && find . \( -type f -o -type l \) | sort); }

# What was there before: another program and another plug-in.
mkdir -p "$DESTDIR/usr/local/bin" "$DESTDIR/home/user/.vst"
echo other > "$DESTDIR/usr/local/bin/other-tool"
echo other > "$DESTDIR/home/user/.vst/Other.so"
before=$(files)

run install
for entry in "usr/local/bin/tandrel-render 755 cli/tandrel-render" \
             "usr/local/share/man/man1/tandrel-render.1 644 cli/tandrel-render.1" \
             "home/user/.vst/Tandrel.so 755 vst/Tandrel.so" \
             "home/user/.clap/Tandrel.clap 755 clap/Tandrel.clap"; do
  set -- $entry
  [ -f "$DESTDIR/$1" ] || fail "$1 not installed"
  [ "$(stat -c %a "$DESTDIR/$1")" = "$2" ] || fail "$1 has mode $(stat -c %a "$DESTDIR/$1"), not $2"
  cmp -s "$DESTDIR/$1" "$staged/$3" || fail "$1 is not the build's $3"
done
for bundle in vst3/Tandrel.vst3 lv2/Tandrel.lv2; do
  diff -r "$staged/$bundle" "$DESTDIR/home/user/.$bundle" > /dev/null || fail "$bundle is not the build's"
done
"$DESTDIR/usr/local/bin/tandrel-render" --help > /dev/null || fail "the installed renderer does not run"

# A reinstall replaces the bundle whole: nothing stale stays inside.
touch "$DESTDIR/home/user/.vst3/Tandrel.vst3/Contents/stale"
run install
[ ! -e "$DESTDIR/home/user/.vst3/Tandrel.vst3/Contents/stale" ] || fail "a stale file stayed in the bundle"

run uninstall
[ "$(files)" = "$before" ] || fail "after uninstall: $(files)"
run uninstall  # nothing left to remove is no error

# Another PREFIX and plug-in folders, given as make passes them.
folders="PREFIX=/opt/tandrel VST_PATH=/plugins/vst VST3_DIR=/plugins/vst3 LV2_DIR=/plugins/lv2 CLAP_DIR=/plugins/clap"
env $folders sh "$source/packaging/install.sh" install "$staged" > /dev/null
for path in opt/tandrel/bin/tandrel-render opt/tandrel/share/man/man1/tandrel-render.1 \
            plugins/vst/Tandrel.so plugins/vst3/Tandrel.vst3/Contents/Resources/moduleinfo.json \
            plugins/lv2/Tandrel.lv2/manifest.ttl plugins/clap/Tandrel.clap; do
  [ -e "$DESTDIR/$path" ] || fail "$path not installed"
done
env $folders sh "$source/packaging/install.sh" uninstall "$staged" > /dev/null
[ "$(files)" = "$before" ] || fail "after uninstall from /opt/tandrel: $(files)"

# A piece missing from the build: refused before anything is copied.
rm "$staged/cli/tandrel-render.1"
if run install 2> "$work/error"; then fail "installed with the manual page missing"; fi
grep -q "tandrel-render.1 is not built" "$work/error" || fail "unclear error: $(cat "$work/error")"
[ "$(files)" = "$before" ] || fail "a refused install wrote $(files)"
echo "install and uninstall: all as expected"
