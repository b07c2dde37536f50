#!/usr/bin/env bash
# A check of the LV2 form in Ardour 7 (Debian's ardour), outside CI: makes a session with the
# plug-in inserted and a few values set (ardour7-lua, the dummy backend), renders its first four
# seconds headless (ardour7-export), reopens it and prints the values it kept.
#   Tools/ardour-check/run.sh [build folder] [work folder]
# The bundle is taken from the build folder (default build) through LV2_PATH; HOME is the work
# folder, so Ardour's own settings of the user stay untouched.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=${2:-$(mktemp -d)}
mkdir -p "$work/lv2"
ln -sfn "$build/Kadrin.lv2" "$work/lv2/Kadrin.lv2"
export LV2_PATH="$work/lv2" HOME="$work"
uri=https://www.quenvar.com/lv2/kadrin
session="$work/session"
rm -rf "$session"
sed -e "s|@FOLDER@|$session|" -e "s|@URI@|$uri|" "$here/make-session.lua" > "$work/make.lua"
sed -e "s|@FOLDER@|$session|" "$here/reopen-session.lua" > "$work/reopen.lua"
(cd "$work" && ardour7-lua make.lua) 2>&1 | grep -E "^(listed|inserted):|rror"
# A new session has no range to export: four seconds from the start (positions in superclock
# units, 282240000 a second).
sed -i 's|  <Locations/>|  <Locations>\n    <Location id="1" name="session" start="a0" end="a1128960000" flags="IsSessionRange" locked="0" timestamp="1" cue="0"/>\n  </Locations>|' \
    "$session/kadrin.ardour"
ardour7-export -b float -o "$work/render.wav" "$session" kadrin 2>&1 | grep -E "Writing|Done|rror"
(cd "$work" && ardour7-lua reopen.lua) 2>&1 | grep -E "control|rror"
echo "Rendered into $work/render.wav"
