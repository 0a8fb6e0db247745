#!/usr/bin/env bash
# Builds veltrino_<version>_<arch>.deb from a clean Release tree and checks it.
#
#   tools/package-deb.sh [--out DIR] [--no-checks] [-- CMAKE-OPTION...]
#
# The tree (build/package, or $VELTRINO_PACKAGE_BUILD) is made anew every time, with the portable
# recognizer (VELTRINO_WHISPER_PORTABLE: every x86-64 processor, loadable backends) and the
# system-wide data rule (VELTRINO_SYSTEM_INSTALL). Options after "--" go to CMake, for example
# -DVELTRINO_WHISPER_CACHE_DIR=... or -DCMAKE_CXX_COMPILER_LAUNCHER=ccache. The package is written
# to DIR (default: build/) and its path printed last. Then desktop-file-validate, appstreamcli
# validate and lintian check it; an error of any of them fails the script.
#
# Besides what tools/deps.sh installs for the build, it needs dpkg-dev, lintian, appstream,
# desktop-file-utils and librsvg2-bin; missing ones are installed here (with sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=build
CHECKS=1
CMAKE_EXTRA=()
while [ $# -gt 0 ]; do
    case $1 in
    --out) OUT=$2; shift 2 ;;
    --no-checks) CHECKS=0; shift ;;
    --) shift; CMAKE_EXTRA=("$@"); break ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package-deb.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

say() { printf '\n== %s\n' "$*"; }

# ---- Tools ----------------------------------------------------------------------------------
./tools/deps.sh
missing=()
for p in dpkg-dev lintian appstream desktop-file-utils librsvg2-bin; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing the packaging tools: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- Build ----------------------------------------------------------------------------------
BUILD=${VELTRINO_PACKAGE_BUILD:-build/package}
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
# The last commit's time: the release date in the metainfo, the changelog's date and every
# file's time in the package, so that the same commit gives the same package.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH
# Debian's hardening flags for our own code; whisper.cpp's recipe keeps them out of its build.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"

say "Configuring a clean Release tree in $BUILD"
rm -rf "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
    -DVELTRINO_WHISPER_PORTABLE=ON -DVELTRINO_SYSTEM_INSTALL=ON \
    -DVELTRINO_TESTS=OFF -DVELTRINO_BENCH=OFF "${CMAKE_EXTRA[@]}" >/dev/null
say "Building"
cmake --build "$BUILD" -j"$(nproc)"

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
APP_ID=$(basename "$BUILD"/package/*.metainfo.xml .metainfo.xml)
SITE=$(sed -n 's/^VELTRINO_SITE_HOST:STRING=//p' "$BUILD/CMakeCache.txt")
COMPANY=$(sed -n 's/^VELTRINO_COMPANY:STRING=//p' "$BUILD/CMakeCache.txt")
ARCH=$(dpkg --print-architecture)
MAINTAINER="$COMPANY <packages@$SITE>"

# ---- Staging: debian/veltrino under a work folder, as dpkg-shlibdeps expects ----------------
WORK=$BUILD/deb
ROOT=$WORK/debian/veltrino
say "Installing into $ROOT"
rm -rf "$WORK"
mkdir -p "$ROOT"
DESTDIR=$ROOT cmake --install "$BUILD" >/dev/null
PROGRAM=$ROOT/usr/lib/veltrino

# What the program folder must and must not hold: the package never carries a user's file.
for f in Veltrino veltrino-cli Languages/LanguageCodes.csv whisper/whisper-cli whisper/ggml-silero-vad.bin \
    whisper/ggml-silero-vad.LICENSE.txt; do
    [ -e "$PROGRAM/$f" ] || { echo "package-deb.sh: $f is missing from the program folder" >&2; exit 1; }
done
for f in whisper/ggml-base.bin settings.ini license.txt; do
    [ ! -e "$PROGRAM/$f" ] || { echo "package-deb.sh: $f must not be in the package" >&2; exit 1; }
done
[ -e "$ROOT/usr/share/icons/hicolor/256x256/apps/veltrino.png" ] ||
    { echo "package-deb.sh: the 256 px icon was not drawn (rsvg-convert)" >&2; exit 1; }

# Debian's layout rules: stripped ELF files, compressed manual pages and changelog, and the
# usual permissions.
while IFS= read -r -d '' f; do
    if file -b "$f" | grep -q '^ELF.*shared object' && [[ $f == *.so* ]]; then
        strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
        chmod 0644 "$f"
    elif file -b "$f" | grep -q '^ELF'; then
        strip --remove-section=.comment --remove-section=.note "$f"
        chmod 0755 "$f"
    else
        chmod 0644 "$f"
    fi
done < <(find "$ROOT" -type f -print0)
find "$ROOT" -type d -exec chmod 0755 {} +
gzip -9n "$ROOT"/usr/share/man/man1/*.1
{
    echo "veltrino ($VERSION) unstable; urgency=medium"
    echo
    echo "  * Release $VERSION."
    echo
    echo " -- $MAINTAINER  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$ROOT/usr/share/doc/veltrino/changelog.gz"
find "$ROOT" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

# ---- Control file ---------------------------------------------------------------------------
say "Dependencies (dpkg-shlibdeps)"
# The DEBIAN folder tells dpkg-shlibdeps where the package's root is, for the $ORIGIN run paths.
mkdir -p "$ROOT/DEBIAN"
cat >"$WORK/debian/control" <<EOF
Source: veltrino
Maintainer: $MAINTAINER

Package: veltrino
Architecture: $ARCH
Description: Veltrino
EOF
VULKAN_BACKEND=$PROGRAM/whisper/libggml-vulkan.so
elf=()
while IFS= read -r -d '' f; do
    [ "$f" = "$VULKAN_BACKEND" ] || elf+=("${f#"$WORK"/}")
done < <(find "$ROOT" -type f -exec sh -c 'file -b "$1" | grep -q ^ELF' sh {} \; -print0)
# The Vulkan backend is loaded only when it can be: its loader is a recommendation.
recommends_elf=()
[ -e "$VULKAN_BACKEND" ] && recommends_elf=(-dRecommends "${VULKAN_BACKEND#"$WORK"/}")
# The speaker helper's sherpa-onnx and ONNX Runtime libraries sit in the program folder itself.
substvars=$(cd "$WORK" && dpkg-shlibdeps -O -l"${PROGRAM#"$WORK"/}/whisper" -l"${PROGRAM#"$WORK"/}" \
    -dDepends "${elf[@]}" "${recommends_elf[@]}")
echo "$substvars"
shlib_field() { sed -n "s/^shlibs:$1=//p" <<<"$substvars"; }
DEPENDS=$(shlib_field Depends)
# Qt finds its window-system plugins at run time, so dpkg-shlibdeps cannot see them.
DEPENDS="$DEPENDS, qt6-qpa-plugins"
RECOMMENDS="ffmpeg"
[ -n "$(shlib_field Recommends)" ] && RECOMMENDS="$RECOMMENDS, $(shlib_field Recommends)"
RECOMMENDS="$RECOMMENDS, qt6-gtk-platformtheme"
# Qt's own texts (standard buttons, file dialogs) in the interface language.
RECOMMENDS="$RECOMMENDS, qt6-translations-l10n"
SUGGESTS="mesa-vulkan-drivers"
INSTALLED_SIZE=$(du -sk --apparent-size "$ROOT" | cut -f1)

cat >"$ROOT/DEBIAN/control" <<EOF
Package: veltrino
Version: $VERSION
Architecture: $ARCH
Maintainer: $MAINTAINER
Installed-Size: $INSTALLED_SIZE
Depends: $DEPENDS
Recommends: $RECOMMENDS
Suggests: $SUGGESTS
Section: sound
Priority: optional
Homepage: https://$SITE/
Description: turn spoken audio into timed lyrics and subtitles
 Veltrino transcribes songs, talks and interviews into timed lyrics (LRC),
 subtitles (SRT and WebVTT) or plain text, on the user's own computer, with
 whisper.cpp's recognizer. A window collects files and folders in a job list;
 veltrino-cli does the same conversions from the command line.
 .
 The recognizer is built for every x86-64 processor and picks the best code
 for the one it runs on; it uses a graphics card through Vulkan where a
 driver offers one. ffmpeg decodes video and other audio formats. The Base
 speech model (141 MB) is not in the package: the window offers to download
 it on first start, and "veltrino-cli fetch base" downloads it.
EOF
(cd "$ROOT" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
    xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"

mkdir -p "$OUT"
DEB=$(cd "$OUT" && pwd)/veltrino_${VERSION}_${ARCH}.deb
say "Writing $DEB"
dpkg-deb --root-owner-group -Zxz --build "$ROOT" "$DEB" >/dev/null

# ---- Checks ---------------------------------------------------------------------------------
if [ "$CHECKS" = 1 ]; then
    say "desktop-file-validate"
    desktop-file-validate "$ROOT/usr/share/applications/veltrino.desktop"
    say "appstreamcli validate (the screenshots' addresses are not fetched)"
    appstreamcli validate --no-net --explain "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml"
    say "lintian"
    # Errors fail the script; warnings and the rest are listed.
    lintian --fail-on error --display-info "$DEB"
fi

say "Package: $(du -h "$DEB" | cut -f1), installed $((INSTALLED_SIZE / 1024)) MiB"
echo "$DEB"
