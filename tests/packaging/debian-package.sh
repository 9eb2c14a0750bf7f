#!/usr/bin/env bash
# Builds the Debian package once, checks its contents, dependencies and lintian, then
# extracts it into a throwaway folder and runs the programs from there.
# Usage: debian-package.sh BUILD_DIR WORK VERSION [CPACK]
set -uo pipefail
build=$1 work=$2 version=$3 cpack=${4:-cpack}
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} LC_ALL=C.UTF-8
rm -rf "$work" && mkdir -p "$work"
status=0
fail() { echo "FALLA: $*"; status=1; }

if ! (cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1); then
  echo "FALLA: cpack:"; cat "$work/cpack.log"; exit 1
fi
deb=$work/out/zelvar_${version}_amd64.deb
[[ -f $deb ]] || { echo "FALLA: cpack no dejó $deb:"; ls "$work/out"; exit 1; }

# What an administrator and a developer look for.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/znmincos /usr/bin/zelvar-host /usr/bin/zelvar-appserver \
            /usr/include/zelvar/ZNmIncos.h /usr/share/zelvar/schema/pg.sql /usr/share/zelvar/schema/sqlite.sql \
            /usr/share/man/man1/znmincos.1.gz /usr/share/man/man1/zelvar-host.1.gz \
            /usr/share/man/man8/zelvar-appserver.8.gz /usr/share/doc/zelvar/copyright \
            /usr/share/doc/zelvar/guia/README.md /usr/share/doc/zelvar/examples/AppServer.ini \
            /usr/share/applications/zelvar-host.desktop /lib/systemd/system/zelvar-appserver.service \
            /etc/zelvar/AppServer.ini /usr/lib/pkgconfig/zelvar.pc /usr/lib/cmake/Zelvar/ZelvarConfig.cmake; do
  grep -qx -- "$path" <<<"$contents" || fail "el paquete no trae $path"
done
for library in libZNmIncos libzelvar_framework; do
  grep -qx "/usr/lib/$library.so.${version%%.*}" <<<"$contents" || fail "falta el enlace del SONAME de $library"
done
grep -qx /etc/zelvar/AppServer.ini <(dpkg-deb -I "$deb" conffiles 2>/dev/null) ||
  fail "/etc/zelvar/AppServer.ini no es un conffile"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6core6 libqt6widgets6 libqt6sql6 libpq5 libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins \
              fonts-liberation qt6-translations-l10n adduser; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends no declara $needed: $depends"
done

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
  if grep -q '^E: ' "$work/lintian.log"; then
    echo "FALLA: lintian informa errores:"; grep '^E: ' "$work/lintian.log"; status=1
  fi
else
  fail "falta lintian (scripts/setup)"
fi

# Every dependency is a package apt can install here.
if command -v apt-get >/dev/null; then
  apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 && grep -q '^Inst zelvar ' "$work/apt.log" ||
    { fail "apt-get no instalaría el paquete:"; tail -20 "$work/apt.log"; }
fi

# Extracted, not installed: the programs find their libraries beside them.
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FALLA: dpkg-deb -x"; exit 1; }
export ZELVAR_ROOT=$work/suite
for program in znmincos zelvar-host; do
  missing=$(ldd "$root/usr/bin/$program" | grep -E 'not found|zelvar_framework|ZNmIncos' | grep -v "$root" || true)
  [[ -z $missing ]] || fail "$program no toma sus bibliotecas del paquete: $missing"
done
output=$("$root/usr/bin/znmincos" --version 2>&1) || fail "znmincos --version salió con error"
[[ $output == "znmincos $version" ]] || fail "znmincos --version dijo: $output"
"$root/usr/bin/znmincos" demo-db >"$work/demo.log" 2>&1 || { fail "znmincos demo-db:"; cat "$work/demo.log"; }
date=$(date -d "$(date +%Y-%m-01) +1 month -1 day" +%d/%m/%Y)
if "$root/usr/bin/znmincos" export --date "$date" --out "$work/interfaz.txt" >"$work/export.log" 2>&1; then
  # As many lines as the summary says, each of 15 fields ended by CR LF.
  lines=$(sed -n 's/^Resumen: \([0-9]*\) líneas.*/\1/p' "$work/export.log")
  [[ -s $work/interfaz.txt && $(wc -l <"$work/interfaz.txt") == "$lines" ]] ||
    fail "la exportación del $date no dejó las $lines líneas de su resumen"
  bad=$(grep -cvE $'^([^|]*\\|){14}[^|]*\r$' "$work/interfaz.txt")
  [[ $bad == 0 ]] || fail "$bad líneas del archivo exportado no son líneas de la interfaz"
else
  fail "znmincos export --date $date:"; cat "$work/export.log"
fi
env -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/zelvar-host" --help >"$work/host-help.txt" 2>&1 ||
  { fail "zelvar-host --help:"; cat "$work/host-help.txt"; }
grep -q -- "--connection" "$work/host-help.txt" || fail "zelvar-host --help no lista sus opciones"
exit $status
