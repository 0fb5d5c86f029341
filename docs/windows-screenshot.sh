#!/usr/bin/env bash
# Makes docs/windows-dialog.png: the error dialog of kestrel.dll as the
# dialog test shows it under Wine on a virtual display.  Wine draws the
# window frame and caption itself (no window manager runs on the virtual
# display).  Needs a built windows preset, xvfb and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
export WINEDEBUG=-all WINEPREFIX="$PWD/$build/wineprefix-screenshot"
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
# The session's display driver is chosen when it starts: the next one must
# start on the virtual display.
wineserver -w
picture="$PWD/$build/windows-dialog.bmp"
KESTREL_DIALOG_PICTURE="$picture" xvfb-run -a -s "-screen 0 800x600x24" \
    wine "$build/bin/dialog_test.exe" --gtest_filter=WindowsDialog.MissingListFileIsShownThenReturned
convert "$picture" -strip docs/windows-dialog.png
echo "docs/windows-dialog.png written"
