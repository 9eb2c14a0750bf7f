#!/usr/bin/env bash
# Every picture and page the user guide links to is there, from the guide's folder.
set -uo pipefail
guide=$1
status=0
for page in "$guide"/*.md; do
  while read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* ]] && continue
    [[ -e $guide/$target ]] || { echo "FALLA: $(basename "$page") enlaza $target, que no existe"; status=1; }
  done < <(grep -oE '\]\([^) ]+\)' "$page" | sed -E 's/^\]\((.*)\)$/\1/')
done
exit $status
