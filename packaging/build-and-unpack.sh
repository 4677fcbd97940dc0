#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into OUT/root and
# checks that it holds what a user installs and depends on what the binary
# links against (the tests of cmake/Packaging.cmake run it).
#
#   packaging/build-and-unpack.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

if ! (cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
debs=("$out"/kestrane_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f "${debs[0]}" ]]; then
  echo "expected one kestrane_*.deb in $out" >&2
  exit 1
fi
deb=${debs[0]}
dpkg-deb -x "$deb" "$out/root"
dpkg-deb -f "$deb"
echo

status=0
for f in usr/bin/kestrane \
         usr/share/applications/kestrane.desktop \
         usr/share/icons/hicolor/64x64/apps/kestrane.png \
         usr/share/icons/hicolor/scalable/apps/kestrane.svg \
         usr/share/metainfo/io.github.kestrane.Kestrane.metainfo.xml \
         usr/share/man/man1/kestrane.1.gz \
         usr/share/doc/kestrane/copyright \
         usr/share/doc/kestrane/changelog.gz; do
  if [[ ! -f "$out/root/$f" ]]; then
    echo "missing from the package: /$f" >&2
    status=1
  fi
done
# Computed by dpkg-shlibdeps from the binary, so the libraries it links show up.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/[,|]/\n/g' <<<"$depends" | sed 's/(.*//; s/ //g')
for lib in libc6 libpulse0 libsndfile1 libqt6widgets6 libqt6gui6 libqt6core6 libqt6charts6; do
  if ! grep -qx "$lib" <<<"$names"; then
    echo "the package does not depend on $lib: Depends: $depends" >&2
    status=1
  fi
done
exit $status
