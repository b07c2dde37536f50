#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and quiet
# when everything is already there; run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(cmake ninja-build ccache g++ clang pkg-config zlib1g-dev libexpat1-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libfreetype-dev fonts-dejavu-core libpixman-1-dev libfftw3-dev
          libx11-dev libxext-dev libxrandr-dev libxkbcommon-dev xvfb libxtst-dev xclip openbox
          lv2-dev liblilv-dev lilv-utils sordi
          # the Debian package (CPack's DEB generator with dpkg-shlibdeps, lintian) and the
          # tests of the installed forms, which trace what a host opens
          dpkg-dev file lintian strace
          # pluginval, which CI runs on the bundle
          xauth libasound2 libfreetype6 libfontconfig1
          # the host probes CI builds and runs on the three forms (besides what the build needs,
          # the C compiler for their heap counter)
          gcc)
# Only the VST3 SDK sources are wanted from the first, not the rest of JUCE; only the CLAP
# headers from the second (/usr/share/dpf/distrho/src/clap), not the rest of its framework.
sdk_packages=(juce-modules-source-data dpf-source)
# The desktop's file chooser, for the tests that open it under Xvfb (with openbox and without a
# window manager, and with no D-Bus session). Kadrin itself only finds it on PATH at run time.
test_packages=(zenity)

missing() {
  local p out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

need=$(missing "${packages[@]}")
need_sdk=$(missing "${sdk_packages[@]}")
need_test=$(missing "${test_packages[@]}")
[ -z "$need$need_sdk$need_test" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing: $need $need_sdk $need_test"
$SUDO apt-get update -qq
[ -n "$need" ] && $SUDO apt-get install -y -qq $need >/dev/null
[ -n "$need_sdk$need_test" ] && $SUDO apt-get install -y -qq --no-install-recommends $need_sdk $need_test >/dev/null
exit 0
