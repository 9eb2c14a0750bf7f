#!/usr/bin/env bash
# systemd-analyze verify accepts the installed service, and the month-end example service
# and timer. Skipped (77) where systemd-analyze is missing or cannot run here.
set -uo pipefail
prefix=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze no está instalado"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A unit of nothing tells whether verify can run in this machine at all.
printf '[Unit]\nDescription=prueba\n[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$work/zelvar-prueba.service"
if ! systemd-analyze verify --man=no "$work/zelvar-prueba.service" >"$work/out" 2>&1; then
  echo "systemd-analyze verify no puede correr aquí:"; cat "$work/out"; exit 77
fi

units=("$prefix/lib/systemd/system/zelvar-appserver.service"
       "$prefix/share/doc/zelvar/examples/systemd/zelvar-export-mensual.service"
       "$prefix/share/doc/zelvar/examples/systemd/zelvar-export-mensual.timer")
status=0
for unit in "${units[@]}"; do
  [[ -f $unit ]] || { echo "FALLA: no se instaló $unit"; status=1; }
done
[[ $status -eq 0 ]] || exit 1
# The service names the installed programs and settings of this prefix.
grep -qx "ExecStart=$prefix/bin/zelvar-appserver --config $prefix/etc/zelvar/AppServer.ini" "${units[0]}" ||
  { echo "FALLA: ExecStart del servicio:"; grep ExecStart "${units[0]}"; status=1; }
[[ -f $prefix/etc/zelvar/AppServer.ini ]] || { echo "FALLA: falta etc/zelvar/AppServer.ini"; status=1; }

# Verify copies them side by side, as systemd would find them in one folder; the users named
# need not exist here.
cp "${units[@]}" "$work/"
cd "$work" || exit 1
if ! systemd-analyze verify --man=no zelvar-appserver.service zelvar-export-mensual.service \
     zelvar-export-mensual.timer >"$work/out" 2>&1; then
  echo "FALLA: systemd-analyze verify:"; cat "$work/out"; status=1
elif grep -v -e "not found\|does not exist" "$work/out" | grep -q .; then
  echo "FALLA: systemd-analyze verify avisa:"; cat "$work/out"; status=1
fi
# The hardening as systemd weighs it: an exposure above 3.0 of its 10 fails (the scale is
# given in tenths).
if systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  if ! systemd-analyze security --offline=yes --threshold=30 --no-pager zelvar-appserver.service >"$work/security" 2>&1; then
    echo "FALLA: el servicio expone demasiado:"; grep -v '^✓' "$work/security"; status=1
  fi
fi
for option in NoNewPrivileges=yes ProtectSystem=strict PrivateTmp=yes User=zelvar \
              "EnvironmentFile=-$prefix/etc/zelvar/appserver.env"; do
  grep -qx -- "$option" "${units[0]}" || { echo "FALLA: el servicio no tiene $option"; status=1; }
done
exit $status
