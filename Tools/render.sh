#!/usr/bin/env bash
# The main job's render: five seconds of a generated 220 Hz sine through the built Kadrin.vst3,
# with a 1 s period so that several beeps land in it, into a wave file (by default
# kadrin-render.wav in the build folder). kadrin-host says where it wrote it.
# Usage: Tools/render.sh [BUILD_FOLDER [OUTPUT_FILE]]
set -euo pipefail
build=${1:-build}
output=${2:-$build/kadrin-render.wav}
exec "$build/kadrin-host" "$build/Kadrin.vst3" --generate=sine --frequency=220 --level=-12 \
  --duration=5 --rate=44100 --channels=2 --text="Period:1" --output="$output"
