#!/bin/sh
# Usage: check_exports.sh LIBRARY
# Fails unless the library's exported symbols are exactly the C interface of nativecore.h.
set -eu
expected="nativecore_abi_version nativecore_call_sync nativecore_free nativecore_post"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
    echo "exported: $actual"
    echo "expected: $expected"
    exit 1
fi
