#!/usr/bin/env bash
# The web console against the command line through the same server, on SQLite: the export of
# a date of 1,000,000 detail rows started from the page in headless chromium (click to
# summary shown) against `znmincos export --server`, best of three each, the files compared
# (anchor: the page at most 1.1x); and how often the page's progress moves while it runs
# (anchor: at least 4 times a second).
# Usage: bench/console-bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
server=$build/apps/zelvar-appserver/zelvar-appserver
znmincos=$build/apps/znmincos/znmincos
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export ZELVAR_ROOT=$work QT_QPA_PLATFORM=offscreen
db=$work/base.sqlite

mkdir -p "$work/npm"
cp "$here/../tests/web/package.json" "$here/../tests/web/package-lock.json" "$here/console_bench.mjs" "$work/npm/"
(cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

"$znmincos" demo-db --db "sqlite:$db" >/dev/null 2>&1
# 15/11/2026: the 3,000 detail rows of 31/12/2026 of company 1, 333 times over with other third
# parties, and one more time: 1,002,000 rows.
sqlite3 "$db" <<'SQL'
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 334)
INSERT INTO NM_DNCMO (COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN, VAL_TRAN,
  CAM_ADI3, CAM_RELA, COD_TERC, FEC_PROC)
SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_IPRO, TIP_CONT, COD_CUEN, COD_CCOS, NAT_TRAN, VAL_TRAN, CAM_ADI3, CAM_RELA,
  COD_TERC + 100000 * n, '2026-11-15' FROM NM_DNCMO, k WHERE COD_EMPR = 1 AND FEC_PROC = '2026-12-31';
SQL
rows=$(sqlite3 "$db" "SELECT COUNT(*) FROM NM_DNCMO WHERE COD_EMPR = 1 AND FEC_PROC = '2026-11-15'")
printf '[servidor]\npeticiones_por_segundo=100000\nrafaga=100000\n' >"$work/AppServer.ini"
echo banco | ZELVAR_APPSERVER_DB="sqlite:$db" "$server" --config "$work/AppServer.ini" --add-user ana >/dev/null
ZELVAR_APPSERVER_DB="sqlite:$db" ZELVAR_APPSERVER_OUTPUT="$work/salida" \
  "$server" --config "$work/AppServer.ini" --port 0 >"$work/out" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's/.*escuchando en http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$work/out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n ${port:-} ]] || { echo "zelvar-appserver did not start"; cat "$work/log"; exit 1; }

best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  ZELVAR_DB_PASSWORD=banco "$znmincos" export --server "http://127.0.0.1:$port" --user ana --date 15/11/2026 \
    --out "$work/cli.txt" --again >/dev/null 2>&1 || { echo "znmincos export failed"; exit 1; }
  end=$(date +%s.%N)
  best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
done

ZELVAR_CONSOLE_URL="http://127.0.0.1:$port/consola" node "$work/npm/console_bench.mjs" >"$work/page"
page=$(sed -n 's/^seconds=//p' "$work/page")
rate=$(sed -n 's/^progress_per_second=//p' "$work/page")
lines=$(wc -l <"$work/cli.txt")
same=DIFFERENT
cmp -s "$work/cli.txt" "$work/salida/ZNmIncos15112026_E1.txt" && same=identical
awk -v rows="$rows" -v lines="$lines" -v cli="$best" -v page="$page" -v rate="$rate" -v same="$same" 'BEGIN {
  printf "export of %d detail rows (%d lines) on SQLite: znmincos export --server %.2f s, from the page %.2f s: " \
    "%.2fx (anchor <= 1.1x); files %s\n", rows, lines, cli, page, page / cli, same
  printf "progress while it runs: %.1f updates a second (anchor >= 4)\n", rate }'
