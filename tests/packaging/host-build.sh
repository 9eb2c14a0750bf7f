#!/usr/bin/env bash
# A small host links the module of an installed prefix, once through find_package(Zelvar)
# and once through pkg-config, and runs.
# Usage: host-build.sh PREFIX WORK CMAKE CC TOKEN
set -uo pipefail
prefix=$1 work=$2 cmake=$3 cc=$4 token=$5
example=$prefix/share/doc/zelvar/examples/host
rm -rf "$work" && mkdir -p "$work"
status=0

# A module built with AddressSanitizer needs its run-time first in a host that is not.
module=$(find "$prefix" -name 'libZNmIncos.so' | head -1)
asan=$(ldd "$module" 2>/dev/null | grep -o '/[^ ]*libasan[^ ]*' | head -1)
run_env=(env)
if [[ -n $asan ]]; then run_env=(env LD_PRELOAD="$asan" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"); fi

check_run() {
  local how=$1 program=$2 output
  if ! output=$("${run_env[@]}" "$program" 2>&1); then
    echo "FALLA ($how): el anfitrión de ejemplo falló:"; echo "$output"; status=1; return
  fi
  grep -qx "Ficha: $token" <<<"$output" || { echo "FALLA ($how): salida inesperada:"; echo "$output"; status=1; }
}

# The example as installed, with nothing of the build tree in reach.
if "$cmake" -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
     >"$work/cmake.log" 2>&1 && "$cmake" --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  check_run find_package "$work/cmake/zelvar-ejemplo"
else
  echo "FALLA: no se construyó con find_package(Zelvar):"; cat "$work/cmake.log"; status=1
fi
# A version the package is not compatible with is refused.
mkdir -p "$work/version"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(v LANGUAGES C)\nfind_package(Zelvar 99 REQUIRED)\n' \
  >"$work/version/CMakeLists.txt"
if "$cmake" -S "$work/version" -B "$work/version/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  echo "FALLA: find_package(Zelvar 99) no debía aceptar la versión instalada"; status=1
fi

export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name zelvar.pc | head -1)")
if flags=$(pkg-config --cflags --libs zelvar); then
  libdir=$(pkg-config --variable=libdir zelvar)
  # shellcheck disable=SC2086
  if "$cc" -o "$work/pkgconfig-host" "$example/main.c" $flags -Wl,-rpath,"$libdir" 2>"$work/cc.log"; then
    check_run pkg-config "$work/pkgconfig-host"
  else
    echo "FALLA: no compiló con pkg-config ($flags):"; cat "$work/cc.log"; status=1
  fi
else
  echo "FALLA: pkg-config no encuentra zelvar en $PKG_CONFIG_PATH"; status=1
fi
exit $status
