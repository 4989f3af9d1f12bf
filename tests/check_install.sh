#!/usr/bin/env bash
# Installs a built zeltra into a scratch prefix and builds and runs a small
# consumer against it, once through its CMake package and once through
# pkg-config.
#   check_install.sh <build dir> <source dir> <c++ compiler> [toolchain file] [extra c++ flags]
set -euo pipefail
build=$1 source=$2 cxx=$3 toolchain=${4:-} flags=${5:-}
prefix=$build/install-test
rm -rf "$prefix" "$build/consumer-cmake" "$build/consumer-pc"
cmake --install "$build" --prefix "$prefix" >/dev/null
export LD_LIBRARY_PATH="$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

echo "-- through the CMake package"
args=(-S "$source/tests/consumer" -B "$build/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release)
[[ -n $toolchain ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${args[@]}" >/dev/null
cmake --build "$build/consumer-cmake" >/dev/null
"$build/consumer-cmake/consumer"

echo "-- through pkg-config"
command -v pkg-config >/dev/null || { echo "pkg-config not found"; exit 1; }
mkdir -p "$build/consumer-pc"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $flags "$source/tests/consumer/consumer.cpp" -o "$build/consumer-pc/consumer" \
    $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs zeltra-svg)
"$build/consumer-pc/consumer"
