#!/usr/bin/env bash
# The main job, end to end: installs what is needed, builds pagimo (Release, into build/), and
# runs one unattended scan of the SANE test device from its feeder into a multi-page PDF, with
# a program folder of its own (build/demo/home, holding Kapi.ini and any log file). Prints where
# the document is. Exit status: pagimo's (0 saved, 1 failed, 2 no page to save).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

build="${PAGIMO_DEMO_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target pagimo pagimo_sanedsm

demo="$build/demo"
home="$demo/home"
documents="$demo/documents"
mkdir -p "$home"
# Black and white at 300 dpi, US Letter, from the feeder (no plateau), saved as PDF; no window
# even on a desktop (Scancache).
cat > "$home/Kapi.ini" <<INI
ScanSource=frontend-tester
pdf=O
Scancache=O
directory=$documents
INI

# The project's SANE configuration enables the test device, unless the caller chose another.
# The trailing colon keeps the machine's own SANE configuration after ours.
export SANE_CONFIG_DIR="${SANE_CONFIG_DIR:-$here/config/sane:}"
export PAGIMO_HOME="$home"
marker="$demo/.started"
touch "$marker"
status=0
"$build/pagimo" --unattended || status=$?

if [ "$status" -eq 0 ]; then
  document=$(find "$documents" -maxdepth 1 -name '*.pdf' -newer "$marker" | sort | tail -n 1)
  echo "Scanned document: $document"
elif [ "$status" -eq 2 ]; then
  echo "The scanner delivered no page; nothing was saved." >&2
elif [ "$status" -eq 3 ]; then
  document=$(find "$documents" -maxdepth 1 -name '*.pdf' -newer "$marker" | sort | tail -n 1)
  log=$(find "$home" -maxdepth 1 -name 'kapi_*.log' -newer "$marker" | sort | tail -n 1)
  echo "The scanner stopped early; the pages before the fault are in $document, and $log says why." >&2
else
  log=$(find "$home" -maxdepth 1 -name 'kapi_*.log' -newer "$marker" | sort | tail -n 1)
  echo "The scan failed; its journal is in ${log:-standard error}." >&2
fi
exit "$status"
