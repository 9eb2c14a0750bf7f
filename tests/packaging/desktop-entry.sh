#!/usr/bin/env bash
# The installed desktop entry validates and names a program and an icon that are installed.
set -uo pipefail
prefix=$1
entry=$prefix/share/applications/zelvar-host.desktop
command -v desktop-file-validate >/dev/null || { echo "FALLA: falta desktop-file-validate (scripts/setup)"; exit 1; }
[[ -f $entry ]] || { echo "FALLA: no se instaló $entry"; exit 1; }
status=0
output=$(desktop-file-validate "$entry" 2>&1) || status=1
if [[ -n $output ]]; then echo "FALLA: desktop-file-validate:"; echo "$output"; status=1; fi
exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $prefix/bin/$exec ]] || { echo "FALLA: Exec=$exec no está en bin/"; status=1; }
[[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || { echo "FALLA: falta el icono $icon"; status=1; }
exit $status
