#!/usr/bin/env bash
# Builds the static libpng and libjpeg for the Windows build from the Debian source packages kept in third_party/
# (orig tarball plus Debian's patch series), into a build-local prefix. zlib comes from libz-mingw-w64-dev.
#   tools/windows/build-deps.sh <prefix>
# A prefix already built from the same tarballs is left as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
prefix="$(mkdir -p "${1:?usage: build-deps.sh <prefix>}" && cd "$1" && pwd)"
third="$root/third_party"
toolchain="$root/cmake/mingw-w64.cmake"
zlib=/usr/x86_64-w64-mingw32/lib/libz.a

(cd "$third" && sha256sum --quiet -c SHA256SUMS)
stamp="$prefix/.built-from"
if [ -f "$stamp" ] && cmp -s "$stamp" "$third/SHA256SUMS" && cmp -s "$prefix/.build-deps.sh" "$here/build-deps.sh"; then
  exit 0
fi
[ -f "$zlib" ] || { echo "missing $zlib (install libz-mingw-w64-dev)" >&2; exit 1; }

work="$prefix/src"
rm -rf "$work" "$prefix/include" "$prefix/lib" "$stamp"
mkdir -p "$work"

# unpack <orig tarball> <debian tarball> <source folder name>: the orig sources with Debian's patch series applied.
unpack() {
  local orig="$1" deb="$2" name="$3"
  tar -xzf "$orig" -C "$work"
  mkdir -p "$work/$name-debian"
  tar -xJf "$deb" -C "$work/$name-debian"
  local series="$work/$name-debian/debian/patches/series"
  if [ -f "$series" ]; then
    grep -v '^\s*#' "$series" | grep -v '^\s*$' | while read -r patch _; do
      patch -d "$work/$name" -p1 -s --no-backup-if-mismatch <"$work/$name-debian/debian/patches/$patch"
    done
  fi
}

# Absolute install folders: libjpeg-turbo's own GNUInstallDirs takes a relative one as relative to the working folder.
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"
  -DCMAKE_INSTALL_BINDIR="$prefix/bin" -DCMAKE_INSTALL_DATAROOTDIR="$prefix/share")

unpack "$third/libpng/libpng1.6_1.6.39.orig.tar.gz" "$third/libpng/libpng1.6_1.6.39-2+deb12u5.debian.tar.xz" \
  libpng-1.6.39
cd "$work"
cmake -S "$work/libpng-1.6.39" -B "$work/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  >"$work/png-configure.log"
cmake --build "$work/build-png" --target install >"$work/png-build.log"

unpack "$third/libjpeg-turbo/libjpeg-turbo_2.1.5.orig.tar.gz" \
  "$third/libjpeg-turbo/libjpeg-turbo_2.1.5-2.debian.tar.xz" libjpeg-turbo-2.1.5
cmake -S "$work/libjpeg-turbo-2.1.5" -B "$work/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >"$work/jpeg-configure.log"
cmake --build "$work/build-jpeg" --target install >"$work/jpeg-build.log"
# JUCE compiles its JPEG loader with JPEG_INTERNALS, which makes jpeglib.h include jpegint.h.
install -m 644 "$work/libjpeg-turbo-2.1.5/jpegint.h" "$prefix/include/"

cp "$third/SHA256SUMS" "$stamp"
cp "$here/build-deps.sh" "$prefix/.build-deps.sh"
echo "Windows image libraries in $prefix"
