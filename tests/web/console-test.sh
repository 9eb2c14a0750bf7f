#!/usr/bin/env bash
# The web console in a real browser: a demo database with a date whose detail has a row that
# cannot be written and a date big enough to stop, zelvar-appserver on a free port, and the
# page driven by headless chromium (playwright-core, installed from the lock file).
# Usage: console-test.sh APPSERVER ZNMINCOS [SCREENSHOT_DIR]
set -euo pipefail
server=$1 znmincos=$2 shots=${3:-}
here=$(cd "$(dirname "$0")" && pwd)

command -v chromium >/dev/null || { echo "FALLA: falta chromium (scripts/setup lo instala)"; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "FALLA: faltan node y npm"; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export ZELVAR_ROOT=$work QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
db=$work/base.sqlite

# The packages of the test, as locked, in a copy of its own folder (the source tree stays clean).
mkdir -p "$work/npm"
cp "$here/package.json" "$here/package-lock.json" "$here/console.test.mjs" "$work/npm/"
(cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

"$znmincos" demo-db --db "sqlite:$db" >/dev/null 2>&1
# 31/10/2026: one account the file's code page cannot hold, so that the run has an error.
# 15/11/2026: the detail of 31/12/2026 five hundred times over, with other third parties.
sqlite3 "$db" <<'SQL'
UPDATE NM_DNCMO SET COD_CUEN = '2506中' WHERE rowid = (SELECT MIN(rowid) FROM NM_DNCMO
  WHERE COD_EMPR = 1 AND FEC_PROC = '2026-10-31');
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 500)
INSERT INTO NM_DNCMO (COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN, VAL_TRAN,
  CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC)
SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN, VAL_TRAN, CAM_ADI3, CAM_RELA,
  COD_TERC + 100000 * n, '2026-11-15' FROM NM_DNCMO, k WHERE COD_EMPR = 1 AND FEC_PROC = '2026-12-31';
SQL
echo secreto | ZELVAR_APPSERVER_DB="sqlite:$db" "$server" --add-user ana >/dev/null

ZELVAR_APPSERVER_DB="sqlite:$db" ZELVAR_APPSERVER_OUTPUT="$work/salida" "$server" --port 0 >"$work/out" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's/.*escuchando en http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n ${port:-} ]] || { echo "FALLA: el servidor no arrancó"; cat "$work/log"; exit 1; }

status=0
ZELVAR_CONSOLE_URL="http://127.0.0.1:$port/consola" ZELVAR_CONSOLE_OUTPUT="$work/salida" \
  ZELVAR_CONSOLE_SERVER_FILE="$work/base-servidor.sqlite" ZELVAR_CONSOLE_SHOTS="$shots" \
  node --test --test-reporter=tap "$work/npm/console.test.mjs" || status=$?
if [[ $status -ne 0 ]]; then
  echo "--- registro del servidor ---"
  tail -40 "$work/log"
fi
exit $status
