#!/usr/bin/env bash
# Installs every Debian package Mivobox builds, tests and runs with.
# Safe to run again: it calls apt only when a package is really missing, so a set-up machine
# needs no root.
set -euo pipefail

packages=(
  # toolchain (python3 generates the message tables)
  build-essential cmake ninja-build pkg-config git ca-certificates python3 ccache lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the soak's curves (a PNG drawn from its CSV) and the README's pictures (scripts/doc-images)
  python3-matplotlib python3-pil
  # reads back the final print's QR code in the renderer tests
  libzbar-dev
  # native core
  libturbojpeg0-dev libpng-dev libcups2-dev
  # the photo tests write CMYK JPEGs with it (not linked into the native core), and the final
  # print decodes its photo cells in bands of rows with it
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
  libqrencode-dev libminizip-dev zlib1g-dev libdeflate-dev
  # the host reads the font configuration ahead of the first text
  libfontconfig-dev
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
  # the simulated run's test drives the booth's window through XTEST, on a network of its own
  libxcb1-dev iproute2
  # the fuzz preset: clang and its libFuzzer runtime
  clang libclang-rt-14-dev
)

# What is installed, and what the installed packages provide: apt-get install takes a virtual
# package (libqt6svg6-dev) as satisfied by one that provides it, and dpkg never reports the
# virtual name itself as installed. One query for all of them keeps an unchanged machine's check
# quick.
declare -A present=()
while IFS=$'\t' read -r status package provides; do
  [ "$status" = "install ok installed" ] || continue
  present[$package]=1
  present[${package%%:*}]=1
  IFS=',' read -ra names <<<"$provides"
  for name in "${names[@]}"; do
    name=${name# }
    name=${name%% *}
    [ -n "$name" ] && present[$name]=1
  done
done < <(dpkg-query -W -f='${Status}\t${Package}\t${Provides}\n' 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  if [ -z "${present[$p]:-}" ]; then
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
