#!/usr/bin/env bash
# Installs what is needed, builds pagimo (Release, into build-package/, installed under /usr) and
# makes its Debian package with cpack. Prints the package's path; install it with
# `sudo apt install ./pagimo_*.deb`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

build="${PAGIMO_PACKAGE_BUILD_DIR:-$here/build-package}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPAGIMO_BUILD_TESTS=OFF -DPAGIMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
# A package left by an earlier version would be taken for this one.
rm -f "$build"/pagimo_*.deb
(cd "$build" && cpack >/dev/null)
package=$(find "$build" -maxdepth 1 -name 'pagimo_*.deb')
echo "Debian package: $package"
