#!/usr/bin/env bash
# Builds the image libraries Pagimo's readers use (libjpeg-turbo, libtiff, libpng, zlib, zstd)
# from Debian's sources with clang and the fuzzing sanitizers, as static libraries into PREFIX,
# so that fuzzing sees their branches and their memory faults too. A second run with the same
# versions and flags does nothing.
# Usage: scripts/fuzz_libraries.sh WORK_DIR   (sources in WORK_DIR/src, libraries in WORK_DIR/prefix)
set -euo pipefail
work=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$work/prefix"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Source packages, by the binary package that setup.sh installs for the ordinary build.
sources=(libjpeg62-turbo-dev zlib1g-dev libzstd-dev libtiff-dev libpng-dev)

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function"
versions=$(dpkg-query -W -f='${Package}=${Version} ' "${sources[@]}")
stamp="$prefix/.built"
# This script's own text too, so a changed recipe rebuilds.
wanted="$versions | $flags | $(clang --version | head -n1) | $(sha256sum <"$0" | cut -c1-16)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "== instrumented libraries: up to date in $prefix"
  exit 0
fi

# apt-get source needs source lists; a Debian 12 machine has only binary ones.
if ! grep -rqs '^[^#]*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/ ; then
  list=/etc/apt/sources.list.d/pagimo-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee /etc/apt/sources.list.d/pagimo-deb-src.list >/dev/null
  fi
  $sudo apt-get update
fi
if ! command -v dpkg-source >/dev/null; then
  $sudo apt-get install -y --no-install-recommends dpkg-dev
fi

rm -rf "$work/src" "$work"/build-* "$prefix"
mkdir -p "$work/src" "$prefix"
cd "$work/src"
# The version installed, so the instrumented library matches the headers the code was written
# against; when a mirror lacks that version's source (security updates' sources may be missing),
# the newest source of that package the mirrors do have.
fetch() {
  local p=$1 version
  version=$(dpkg-query -W -f='${Version}' "$p")
  apt-get source -q "$p=$version" >/dev/null 2>&1 && return 0
  local name
  name=$(dpkg-query -W -f='${source:Package}' "$p")
  for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -rV); do
    if apt-get source -q "$name=$version" >/dev/null 2>&1; then
      echo "   $name: source $version (that of the installed $p is not on the mirrors)"
      return 0
    fi
  done
  echo "no source for $p" >&2
  return 1
}
chmod 755 "$work/src"
for p in "${sources[@]}"; do fetch "$p"; done
dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1" | head -n1; }

export CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-fsanitize=address,undefined"
jobs=$(nproc)
cmake_static=(-G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DCMAKE_PREFIX_PATH="$prefix")

# Each library's output goes to its log; a failure shows the end of it.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@" >"$work/$name.log" 2>&1; then
    tail -n 30 "$work/$name.log" >&2
    echo "building $name failed; the whole log is $work/$name.log" >&2
    exit 1
  fi
}
cmake_library() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$work/build-$name" "${cmake_static[@]}" "$@" &&
    cmake --build "$work/build-$name" -j"$jobs" && cmake --install "$work/build-$name"
}

step zlib bash -c "cd '$(dir 'zlib-*')' && ./configure --prefix='$prefix' --static && make -j$jobs libz.a &&
  make install"
step zstd bash -c "cd '$(dir 'libzstd-*')/lib' && make -j$jobs libzstd.a libzstd.pc PREFIX='$prefix' \
  ZSTD_LEGACY_SUPPORT=0 ZSTD_MULTITHREAD_SUPPORT=0 && make install-static install-includes install-pc PREFIX='$prefix'"
# libjpeg-turbo takes a relative library folder as relative to where it is built.
step libjpeg-turbo cmake_library jpeg "$(dir 'libjpeg-turbo-*')" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
step libpng cmake_library png "$(dir 'libpng1.6-*')" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
# Only the codecs Pagimo's files use; the rest are left out. The prefix holds nothing but static
# libraries, and is searched first, so libtiff's codecs are ours.
step libtiff cmake_library tiff "$(dir 'tiff-*')" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
  -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dzstd=ON -Dold-jpeg=ON -Djbig=OFF -Dlzma=OFF -Dwebp=OFF \
  -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF
if grep -q -E '^(JPEG|ZLIB|ZSTD)_LIBRARY[A-Z_]*:FILEPATH=/usr' "$work/build-tiff/CMakeCache.txt"; then
  echo "libtiff was built against a library of the system, not its instrumented one" >&2
  exit 1
fi
for library in libz libzstd libjpeg libpng16 libtiff; do
  [ -f "$prefix/lib/$library.a" ] || { echo "$library.a was not built" >&2; exit 1; }
done

rm -rf "$work"/build-*
echo "$wanted" >"$stamp"
echo "== instrumented libraries: built into $prefix"
