#!/usr/bin/env bash
# Builds everything and runs the main job (for now the smoke program; later the
# command-line host rendering through the plug-in).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KADRIN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KADRIN_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel "$(nproc)"
"$build/Tools/kadrin-smoke"
