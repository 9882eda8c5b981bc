#!/usr/bin/env bash
# Installs what Kavrel needs on Debian 12 and builds it (release build in build/, benchmarks too).
# ./setup.sh --deps-only installs the packages and stops.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build ccache lld python3 pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 qt6-translations-l10n
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic
  # A control character in a file name is drawn as its sign of the Control Pictures block (a tab
  # as U+2409), which IPAGothic and DejaVu lack.
  fonts-symbola
  # IPAGothic draws U+005C as a yen sign: a name's backslash is drawn from DejaVu Sans.
  fonts-dejavu-core
  # The windows that place themselves are tested under a window manager on a screen of their own.
  xvfb openbox binutils dbus-daemon locales
  # There a test clicks through the X server itself and reads the window manager's stacking.
  libxcb1-dev
  libtiff-tools python3-pil poppler-utils
  libvips-dev
  # The print dialogs ask CUPS whether a queue takes jobs and whether it made one of a document;
  # a test asks a scheduler of its own (cupsd, never the system's service) with a cups-pdf queue.
  # (cups-pdf is only a name printer-driver-cups-pdf provides: dpkg reports the package's own name.)
  libcups2-dev cups printer-driver-cups-pdf
  # A photograph (libvips' owl) for the pictures of the retouch dialogs that the tests save.
  libvips-doc
  # The scanner client loads libsane at run time; its libsane1 brings the test backend the tests scan from.
  libsane-dev
  # A mounted file system that udev's links do not name (no /dev/disk) is known by the UUID and
  # label its superblock holds, read with libblkid.
  libblkid-dev
  # The installation's icons are rendered from their drawings (rsvg-convert); its tests validate
  # the desktop entries and metainfo and ask for the image types' handler.
  librsvg2-bin desktop-file-utils appstream xdg-utils
)
# Every name is one dpkg reports as installed, so that a machine that has them all runs no package
# tool at all (no password prompt, no wait on another tool's lock or on the network).
missing_packages() {
  missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
}
missing_packages
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
  # A name that apt-get takes but dpkg never reports (one another package only provides) would
  # make every later run install again: say which, so that the list is mended.
  missing_packages
  if ((${#missing[@]})); then
    echo "setup.sh: installed, but dpkg does not report these names as packages: ${missing[*]}" >&2
    exit 1
  fi
fi

# The settings tests write numbers under a locale whose decimal mark is ",".
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

[ "${1:-}" = --deps-only ] && exit 0

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVREL_BENCH=ON
cmake --build build
