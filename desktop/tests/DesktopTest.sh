#!/usr/bin/env bash
# DesktopTest.sh <build folder> <prefix> <work folder> <case> [cmake]: the installation as a
# desktop meets it. "install" installs the build into <prefix>; every other case reads that
# installation. Each case works in a folder of its own under <work folder>, with HOME and every
# XDG folder inside it, so that nothing of the machine's own desktop settings counts.
set -euo pipefail
build="$1" prefix="$2" work="$3" case="$4"
programs=(kavrel retouch)
icon_sizes=(16 22 24 32 48 64 128 256)
# The print templates the image manager carries.
templates=(Photo1A4.kvt Photo2A4.kvt Photo4A4.kvt PostCard.kvt)
editor_types=(image/jpeg image/png image/bmp image/gif image/tiff image/vnd.microsoft.icon)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh folder for this case, and an environment that points only into it.
here="$work/$case"
rm -rf "$here"
mkdir -p "$here"/{home,config,config-dirs,data,data-dirs,cache,state,runtime,elsewhere}
chmod 700 "$here/runtime"
export HOME="$here/home" XDG_CONFIG_HOME="$here/config" XDG_CONFIG_DIRS="$here/config-dirs"
export XDG_DATA_HOME="$here/data" XDG_DATA_DIRS="$here/data-dirs" XDG_CACHE_HOME="$here/cache"
export XDG_STATE_HOME="$here/state" XDG_RUNTIME_DIR="$here/runtime"
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY KAVREL_HOME

# The library folder of the installation (GNUInstallDirs may name it lib or lib64).
library_file() {
  local found
  found="$(find "$prefix" -path '*/kavrel/libKavrel.so' -type f | head -n 1)"
  [ -n "$found" ] || fail "no kavrel/libKavrel.so under $prefix"
  echo "$found"
}

# The big-endian 32-bit number at a byte offset of a file.
be32() { od -An -tu1 -j "$2" -N 4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

# Waits (at most five minutes, a bound against a hang, not a measure) until every named file
# exists or the process has ended.
wait_for_files() {
  local pid="$1"
  shift
  local i f all
  for ((i = 0; i < 3000; i++)); do
    all=1
    for f in "$@"; do [ -e "$f" ] || all=0; done
    ((all)) && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

case "$case" in
install)
  cmake="$5"
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix"
  ;;

InstalledFiles)
  lib="$(library_file)"
  for p in "${programs[@]}"; do
    [ -x "$prefix/bin/$p" ] || fail "bin/$p is missing"
    # No run path into the build folder: the installed program stands on its own.
    if readelf -d "$prefix/bin/$p" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
      fail "bin/$p keeps a run path into the build folder"
    fi
    for f in "applications/$p.desktop" "metainfo/io.github.kavrel.$p.metainfo.xml" \
             "icons/hicolor/scalable/apps/$p.svg"; do
      [ -s "$prefix/share/$f" ] || fail "share/$f is missing"
    done
    for s in "${icon_sizes[@]}"; do
      png="$prefix/share/icons/hicolor/${s}x${s}/apps/$p.png"
      [ -s "$png" ] || fail "$png is missing"
      [ "$(od -An -c -j 1 -N 3 "$png" | tr -d ' ')" = PNG ] || fail "$png is no PNG file"
      [ "$(be32 "$png" 16)x$(be32 "$png" 20)" = "${s}x${s}" ] || fail "$png is not ${s}x${s}"
    done
  done
  [ "$(readelf -h "$lib" | awk '/Type:/ { print $2 }')" = DYN ] || fail "$lib is no shared library"
  # The editor's scanner helper, which it starts from its own folder.
  [ -x "$prefix/bin/retouch_scan_helper" ] || fail "bin/retouch_scan_helper is missing"
  if readelf -d "$prefix/bin/retouch_scan_helper" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "bin/retouch_scan_helper keeps a run path into the build folder"
  fi
  ;;

DesktopEntriesValidate)
  for p in "${programs[@]}"; do
    out="$(desktop-file-validate "$prefix/share/applications/$p.desktop" 2>&1)" || fail "$p.desktop: $out"
    # Not even a hint.
    [ -z "$out" ] || fail "$p.desktop: $out"
  done
  ;;

MetainfoValidates)
  for p in "${programs[@]}"; do
    appstreamcli validate --no-net "$prefix/share/metainfo/io.github.kavrel.$p.metainfo.xml"
  done
  # The metainfo files with the desktop entries and icons they name.
  appstreamcli validate-tree --no-net "$prefix"
  ;;

InstalledProgramsStartFromAnotherFolder)
  export QT_QPA_PLATFORM=offscreen
  # The programs' own leak check is not this test's business.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  cd "$here/elsewhere"
  # The image manager: it takes its catalogue, and writes the help and the default print
  # templates it carries into its program folder; ended from outside it shuts down cleanly.
  export KAVREL_HOME="$here/kavrel-home"
  "$prefix/bin/kavrel" >"$here/kavrel.log" 2>&1 &
  pid=$!
  if ! wait_for_files "$pid" "$KAVREL_HOME/DataBase/Kavrel.loc" "$KAVREL_HOME/Kavrel.HLP" \
       "$KAVREL_HOME/Help/kv_main.html" "${templates[@]/#/$KAVREL_HOME/PTemp/}"; then
    kill "$pid" 2>/dev/null || true
    fail "kavrel did not start: $(cat "$here/kavrel.log")"
  fi
  kill -TERM "$pid"
  rc=0
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || fail "kavrel ended with $rc: $(cat "$here/kavrel.log")"
  [ -s "$KAVREL_HOME/DataBase/Kavrel.dat" ] || fail "kavrel saved no catalogue"
  # The editor: past the library's check it writes its help into the program folder.
  export KAVREL_HOME="$here/retouch-home"
  "$prefix/bin/retouch" >"$here/retouch.log" 2>&1 &
  pid=$!
  if ! wait_for_files "$pid" "$KAVREL_HOME/Retouch.HLP" "$KAVREL_HOME/Help/rt_file.html"; then
    kill "$pid" 2>/dev/null || true
    fail "retouch did not start: $(cat "$here/retouch.log")"
  fi
  kill -0 "$pid" || fail "retouch ended at once: $(cat "$here/retouch.log")"
  kill -TERM "$pid"
  wait "$pid" || true
  ;;

EditorIsTheDefaultForJpeg)
  # The installation's entries in a desktop's own data folder, the database of the types they
  # open made as a package's install makes it, asked for as a file manager asks.
  export XDG_CURRENT_DESKTOP=X-Generic
  mkdir -p "$XDG_DATA_HOME/applications"
  cp "$prefix"/share/applications/*.desktop "$XDG_DATA_HOME/applications/"
  update-desktop-database "$XDG_DATA_HOME/applications"
  for t in "${editor_types[@]}"; do
    got="$(xdg-mime query default "$t")"
    [ "$got" = retouch.desktop ] || fail "$t: '$got', not retouch.desktop"
  done
  # The image manager opens no files: no type names it.
  ! grep -q kavrel.desktop "$XDG_DATA_HOME/applications/mimeinfo.cache" || fail "a type names kavrel.desktop"
  ;;

*)
  fail "no case $case"
  ;;
esac
