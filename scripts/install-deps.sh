#!/usr/bin/env bash
# Installs every Debian package Mivobox builds, tests and runs with.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain (python3 generates the message tables)
  build-essential cmake ninja-build pkg-config git ca-certificates python3 ccache lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the soak's curves (a PNG drawn from its CSV)
  python3-matplotlib
  # reads back the final print's QR code in the renderer tests
  libzbar-dev
  # native core
  libturbojpeg0-dev libpng-dev libcups2-dev
  # the photo tests write CMYK JPEGs with it (not linked into the native core)
  libjpeg62-turbo-dev
  # camera control, and the real peer of the camera tests
  gphoto2
  # photo benchmark yardstick (not linked into the native core)
  libvips-dev
  # a private print scheduler for the printer tests
  cups-daemon
  # application
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6-dev qcoro-qt6-dev
  nlohmann-json3-dev libsqlitecpp-dev libsqlite3-dev libicu-dev libfmt-dev libssl-dev
  libqrencode-dev libminizip-dev zlib1g-dev
  # the support chat's web view (Qt WebEngine with its web channel)
  qt6-webengine-dev qt6-webchannel-dev
  # Qt's own texts of its standard controls in the booth's languages
  qt6-translations-l10n
  # the looping videos of the guest screens and the screen editor
  libmpv-dev
  # local cloud back end and test HTTP servers
  libcpp-httplib-dev
  # offscreen Qt tests need a font to measure text with
  fonts-dejavu-core
  # scripts/run starts the booth on a virtual screen where there is no display
  xvfb xauth
  # the fuzz preset: clang and its libFuzzer runtime
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
