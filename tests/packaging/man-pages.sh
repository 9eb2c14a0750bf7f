#!/usr/bin/env bash
# Every long option and every ZELVAR_* variable a program's --help names is in its manual
# page, and the page formats without a warning.
# Usage: man-pages.sh PROGRAM PAGE [PROGRAM PAGE]...
set -uo pipefail
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} LC_ALL=C.UTF-8

failures=0
while [[ $# -ge 2 ]]; do
  program=$1 page=$2
  shift 2
  name=$(basename "$program")
  if ! help=$("$program" --help 2>&1); then
    echo "FALLA: $name --help salió con error"; failures=$((failures + 1)); continue
  fi
  if [[ ! -s $page ]]; then
    echo "FALLA: no existe la página $page"; failures=$((failures + 1)); continue
  fi
  # The page's text as a reader sees it, without roff's escapes and fonts.
  text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$page")
  # A program of commands also has the help of each one ("PROGRAM help COMMAND").
  for command in $(sed -n "s/^$name \([a-z][a-z-]*\)\( .*\)\?$/\1/p" <<<"$help" | sort -u); do
    if topic=$("$program" help "$command" 2>/dev/null); then help+=$'\n'$topic; fi
  done
  names=$(grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]|ZELVAR_[A-Z0-9_]*[A-Z0-9]' <<<"$help" | sort -u)
  [[ -n $names ]] || { echo "FALLA: $name --help no nombra ninguna opción"; failures=$((failures + 1)); }
  for option in $names; do
    if ! grep -qF -- "$option" <<<"$text"; then
      echo "FALLA: $name: $option está en --help pero no en $(basename "$page")"
      failures=$((failures + 1))
    fi
  done
  for section in NOMBRE SINOPSIS DESCRIPCIÓN "CÓDIGOS DE SALIDA" ENTORNO; do
    grep -q "^\.SH \"\?$section" "$page" || { echo "FALLA: $(basename "$page") no tiene la sección $section"; failures=$((failures + 1)); }
  done
  warnings=$(groff -man -Tutf8 -K utf8 -ww -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FALLA: groff avisa en $(basename "$page"):"; echo "$warnings"; failures=$((failures + 1))
  fi
done
exit $((failures > 0))
