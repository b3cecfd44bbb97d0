#!/usr/bin/env bash
# The README's picture of the Windows preview: after `make windows`, the
# backend's preview drawn into a 480 x 300 parent window under wine on a
# private Xvfb display. Writes docs/windows-preview.png.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}/windows
WINE=${VL_WINE:-/usr/lib/wine/wine64}
prefix=$(mktemp -d)
Xvfb :97 -screen 0 640x420x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX=$prefix "$(dirname "$WINE")/wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export DISPLAY=:97 WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
"$WINE" wineboot -i >/dev/null 2>&1
"$WINE" "$BUILD/test/windows/vl_wintest.exe" preview-pixels 480 300 6000 >/dev/null &
shown=$!
sleep 4
# The parent's client area (wine places it at 24,43 with no window manager)
# and a margin of the empty screen.
import -window root -crop 500x320+14+33 docs/windows-preview.png
wait "$shown"
echo docs/windows-preview.png
