#!/usr/bin/env bash
# Builds the Debian packages from a release build and checks them: the desktop file, the AppStream
# data, lintian (errors fail; warnings are printed), installation into a scratch root with the
# files each package must hold, and the MIME types on real puzzle files.
# Usage: scripts/check-packages.sh [BUILD_DIR]   (default build-pkg)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pkg}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF \
    -DTESSARINE_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
app=$(ls "$build"/tessarine_*.deb)
server=$(ls "$build"/tessarine-server_*.deb)

echo "== desktop file and AppStream data"
desktop-file-validate packaging/linux/app.tessarine.Tessarine.desktop
appstreamcli validate --no-net --pedantic packaging/linux/app.tessarine.Tessarine.metainfo.xml

echo "== lintian"
lintian --fail-on error --info "$app" "$server"

echo "== installing into a scratch root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The maintainer scripts run outside the root and see DPKG_ROOT, so they leave this system's
# services alone.
dpkg --root="$root" --force-depends --force-script-chrootless --no-triggers \
    --log=/dev/null -i "$app" "$server"
expect() {
    local package=$1; shift
    local listed
    listed=$(dpkg --root="$root" -L "$package")
    for path in "$@"; do
        grep -qx "$path" <<<"$listed" || { echo "$package lacks $path" >&2; exit 1; }
        [ -e "$root$path" ] || { echo "$root$path was not installed" >&2; exit 1; }
    done
}
expect tessarine /usr/bin/tessarine /usr/bin/tessarine-tool \
    "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tessarine/libtessarine-tool-more.so" \
    /usr/share/applications/app.tessarine.Tessarine.desktop \
    /usr/share/metainfo/app.tessarine.Tessarine.metainfo.xml \
    /usr/share/mime/packages/tessarine.xml \
    /usr/share/icons/hicolor/scalable/apps/app.tessarine.Tessarine.svg \
    /usr/share/icons/hicolor/48x48/apps/app.tessarine.Tessarine.png \
    /usr/share/man/man1/tessarine.1.gz /usr/share/doc/tessarine/copyright
expect tessarine-server /usr/bin/tessarine-server /lib/systemd/system/tessarine-server.service \
    /etc/default/tessarine-server /usr/share/man/man1/tessarine-server.1.gz \
    /usr/share/doc/tessarine-server/copyright
dpkg-query --root="$root" -W -f='${Package} ${Version} ${Depends}\n' tessarine tessarine-server

echo "== MIME types of real puzzle files"
mime="$scratch/data/mime"
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/tessarine.xml" \
    "$mime/packages/"
update-mime-database "$mime"
typeof() {
    XDG_DATA_HOME="$scratch/none" XDG_DATA_DIRS="$scratch/data" \
        gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
fixtures=../shared/fixtures/free
puz=$(find "$fixtures" -name '*.puz' -print -quit 2>/dev/null || true)
ipuz=$(find "$fixtures" -name '*.ipuz' -print -quit 2>/dev/null || true)
if [ -z "$puz" ] || [ -z "$ipuz" ]; then
    echo "no fixtures beside the checkout; the MIME check uses generated files"
    puz="$scratch/sample.puz"
    printf '\0\0ACROSS&DOWN\0' >"$puz"
    ipuz="$scratch/sample.ipuz"
    printf '{"version":"http://ipuz.org/v2"}' >"$ipuz"
fi
cp "$puz" "$scratch/no-extension"
for pair in "$puz=application/x-crossword" "$ipuz=application/x-ipuz" \
            "$scratch/no-extension=application/x-crossword"; do
    file=${pair%=*} want=${pair##*=}
    got=$(typeof "$file")
    echo "$file: $got"
    [ "$got" = "$want" ] || { echo "expected $want" >&2; exit 1; }
done
echo "packages: PASS"
