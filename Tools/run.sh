#!/usr/bin/env bash
# Builds the plug-in and the command-line host (no test) and runs the main job: the host renders a
# few seconds of a generated input through the built Kadrin.vst3 into a wave file in the build
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KADRIN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KADRIN_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Kadrin kadrin-host
Tools/render.sh "$build"
