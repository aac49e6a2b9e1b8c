#!/usr/bin/env bash
# Installs every Debian package Pagimo needs to build, test, benchmark and package. Safe to run
# again: it installs only what is missing and refreshes the package lists only when it must.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libjpeg62-turbo-dev zlib1g-dev libzstd-dev libtiff-dev libpng-dev
  libsane-dev sane-utils
  libtesseract-dev libleptonica-dev tesseract-ocr-fra tesseract-ocr-eng tesseract-ocr-osd fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-tools poppler-utils qpdf mupdf-tools xvfb xauth
  img2pdf libjpeg-turbo-progs tesseract-ocr
  file dpkg-dev desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has empty lists; an old list may not know a package either.
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
