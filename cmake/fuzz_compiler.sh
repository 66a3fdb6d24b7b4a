#!/bin/sh
# Compiler and linker launcher of the fuzz targets (quor_add_fuzz): runs the build's
# command line with clang in place of the configured compiler.
# Usage: fuzz_compiler.sh CLANG [ccache] COMPILER ARGS...
clang="$1"
shift
case "$1" in
*ccache) shift ;;
esac
shift
exec "$clang" "$@"
