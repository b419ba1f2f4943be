#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent; prints nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev
  qt6-multimedia-dev qt6-svg-dev libqt6opengl6-dev
  qtkeychain-qt6-dev libfontconfig-dev libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev
  libsimdjson-dev libyaml-cpp-dev libfmt-dev libgmp-dev libsqlite3-dev libhttp-parser-dev
  libwebrtc-audio-processing-dev libspeexdsp-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  librlottie-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libspdlog-dev nlohmann-json3-dev
  xvfb xauth
  python3
  fonts-noto-color-emoji
  espeak-ng
  chromium
  dbus-daemon dbus-bin gnome-keyring libsecret-1-0
  libsodium-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
