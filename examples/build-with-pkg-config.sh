#!/bin/sh
# Builds and runs the C examples against an installed KESTREL found through
# pkg-config.  Usage: build-with-pkg-config.sh PREFIX OUTDIR
set -eu
prefix=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
pcdir=$(dirname "$(find "$prefix" -name kestrel.pc | head -n 1)")
export PKG_CONFIG_PATH="$pcdir"
libdir=$(pkg-config --variable=libdir kestrel)
mkdir -p "$out"
cc -std=c99 -Wall -Werror "$here/exact_match.c" $(pkg-config --cflags --libs kestrel) \
    -Wl,-rpath,"$libdir" -o "$out/exact_match"
"$out/exact_match"
cc -std=c99 -Wall -Werror -pthread "$here/list_api.c" $(pkg-config --cflags --libs kestrel) \
    -Wl,-rpath,"$libdir" -o "$out/list_api"
"$out/list_api" "$here/proof.txt"
