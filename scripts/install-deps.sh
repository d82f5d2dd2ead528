#!/bin/sh
# Installs what Ivlora needs to build, run and test, and nothing when it is
# all there already. Debian 12, as root (or with sudo).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES="
build-essential cmake ninja-build pkg-config git ca-certificates
libsqlite3-dev nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev
libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libgl1-mesa-dri libgtk-layer-shell-dev
fonts-noto-color-emoji
googletest libgtest-dev libbenchmark-dev
tzdata xvfb xauth dbus dbus-x11 systemd libx11-dev webkit2gtk-driver
librsvg2-bin webp openssl libssl-dev sqlite3 xdotool minisign bindfs
debhelper dpkg-dev lintian appstream desktop-file-utils
xfce4-panel trayer x11-utils
xdg-utils openbox xcompmgr
mutter xwayland sway grim passwd
nodejs npm
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # A newer Node.js from elsewhere may stand in for Debian's nodejs and npm.
    case "$p" in
      nodejs|npm) command -v "$p" >/dev/null 2>&1 && continue ;;
    esac
    missing="$missing $p"
  fi
done

if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# Front-end packages, from the lock file, only when they changed.
if [ -f "$ROOT/frontend/package-lock.json" ]; then
  stamp="$ROOT/frontend/node_modules/.ivlora-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/frontend/package-lock.json" "$stamp"; then
    (cd "$ROOT/frontend" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$ROOT/frontend/package-lock.json" "$stamp"
  fi
fi
