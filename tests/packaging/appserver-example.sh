#!/usr/bin/env bash
# The example AppServer.ini names every key the server reads, and the manual page does too;
# with every key taken out of its comment the server accepts the file as it is.
# Usage: appserver-example.sh SERVER CONFIG_SOURCE EXAMPLE PAGE
set -uo pipefail
server=$1 source=$2 example=$3 page=$4
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
status=0
keys=$(grep -oE '"(servidor|base)/[a-z_]+"' "$source" | tr -d '"' | sort -u)
[[ -n $keys ]] || { echo "FALLA: no se leyeron claves de $source"; exit 1; }
page_text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/\\-/-/g' "$page")
for entry in $keys; do
  section=${entry%%/*} key=${entry#*/}
  [[ $key == clave || $key == password ]] && continue  # refused on purpose: never in the file
  # The key, commented, under its own section.
  if ! awk -v s="[$section]" -v k=";$key=" '$0 == s {in_s = 1; next} /^\[/ {in_s = 0} in_s && index($0, k) == 1 {found = 1}
       END {exit !found}' "$example"; then
    echo "FALLA: $(basename "$example") no trae ;$key= en [$section]"; status=1
  fi
  grep -qw -- "$key" <<<"$page_text" || { echo "FALLA: la página de manual no nombra $key"; status=1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first value of each key, out of its comment; the database and its password from the
# environment, which wins, so nothing outside the folder is touched.
sed -E 's/^;([a-z_]+=)/\1/' "$example" | awk -F= '/^[a-z_]+=/ { if (seen[$1]++) next } { print }' >"$work/AppServer.ini"
if ! output=$(echo secreto | ZELVAR_ROOT=$work ZELVAR_APPSERVER_DB="sqlite:$work/base.sqlite" ZELVAR_APPSERVER_FILE="$work/servidor.sqlite" \
      ZELVAR_APPSERVER_OUTPUT="$work/salida" \
      ZELVAR_APPSERVER_DB_PASSWORD=x "$server" --config "$work/AppServer.ini" --add-user ana 2>&1); then
  echo "FALLA: el servidor no acepta los valores del ejemplo:"; echo "$output"; status=1
fi
exit $status
