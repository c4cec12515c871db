#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tessarine needs.
# This is the only list of them. Does nothing when all are already present.
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ ccache clang libclang-rt-14-dev python3
    # Qt 6 and the QML modules the screens load at run time
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-websockets-dev qt6-pdf-dev
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
    qml6-module-qtqml-workerscript qml6-module-qtquick-window qml6-module-qttest
    # the non-native file and folder dialogs load this one when they open
    qml6-module-qt-labs-folderlistmodel
    # libraries
    qcoro-qt6-dev libssl-dev zlib1g-dev nlohmann-json3-dev libbenchmark-dev
    # the relay as one of several nodes speaks to Redis
    libhiredis-dev pkg-config
    # fonts compiled into the app and the PDFs
    fonts-roboto-unhinted fonts-material-design-icons-iconfont
    # tools the tests and screenshots use
    curl xvfb xauth imagemagick poppler-utils p7zip-full
    # the network test makes private namespaces joined by a veth pair
    iproute2
    # the smoke test drives the real program under Xvfb with a window manager
    openbox xdotool
    # the TV page's tests run it in a headless browser
    chromium
    # the cluster test runs Redis and a load balancer
    redis-server haproxy
    # the screen-reader test reads the program over the accessibility bus
    dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    # the Debian packages and their checks
    dpkg-dev lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
