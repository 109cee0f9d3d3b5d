#!/usr/bin/env bash
# Executes the shipped 32-bit files under 32-bit Wine, after a build:
# - the release zip unpacked outside the build tree walks the whole wizard
#   (scripts/zip-tour.sh) against unitsim at the real line rate, and its four
#   images are compared with the unit's flash byte for byte;
# - the loader library called by the 32-bit loader tests (its exports, the
#   three images one after another);
# - the video engine created and driven by the 32-bit engine tests (its
#   objects and their error information, transfers by slot and by name,
#   refusals with their reasons).
# Where 32-bit programs do not run directly (scripts/machine-kind.sh), the
# same runs in a guest with a kernel of its own (scripts/win32-guest.sh).
# The test command runs this only there: elsewhere its Windows tests run the
# 32-bit build itself, the release zip's walk included.
# The walk's pictures go to PICTURES_FOLDER (default build/32bit-tour-pictures):
#   test-32bit.sh [PICTURES_FOLDER]
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
pictures=$(realpath -m "${1:-$QV_ROOT/build/32bit-tour-pictures}")

if [ -n "${QV_GUEST:-}" ]; then
    QV_32BIT=direct
fi
source "$QV_ROOT/scripts/machine-kind.sh"
if [ "$QV_32BIT" = guest ]; then
    start=$(date +%s)
    status=0
    "$QV_ROOT/scripts/win32-guest.sh" --scratch "$pictures" \
        "$QV_ROOT/scripts/test-32bit.sh" "$pictures" || status=$?
    echo "32-bit tests in the guest: $(($(date +%s) - start)) s in all"
    exit "$status"
fi
# The walk needs a prefix without the machine's serial devices; the tests
# here share it, so they run in the same namespace.
if [ -z "${QV_SERIAL_DEVICES_HIDDEN:-}" ]; then
    exec "$QV_ROOT/scripts/without-serial-devices.sh" bash "$0" "$@"
fi
source "$QV_ROOT/scripts/wine-env.sh"
# One prefix for the walk and the tests. In the guest everything written
# outside the scratch folder lands in its memory: the prefix is made there
# afresh, which is faster than reading a kept one over the shared folders.
export WINEPREFIX="$QV_BUILD/wineprefix-32bit"
export QV_TOUR_PREFIX="$WINEPREFIX"
# The guest runs everything several times slower than the host.
export QV_CASE_SECONDS=600

seconds_since() { echo $(($(date +%s) - $1)); }
status=0
trap qv_stop EXIT
qv_display
start=$(date +%s)
qv_wine_prefix
echo "32-bit Wine prefix ready: $(seconds_since "$start") s"

start=$(date +%s)
zip=("$QV_BUILD"/QV_Upgrader-*-win32.zip)
QV_TOUR_BAUD=115200 "$QV_ROOT/scripts/zip-tour.sh" "${zip[0]}" "$pictures" || status=1
echo "32-bit walk of the release zip: $(seconds_since "$start") s"

tests=(loader_exports loader_ThreeImagesOneAfterAnother
    engine_objects engine_BySlot engine_ByName engine_RefusesBadDrivers)
selection="^($(IFS='|'; echo "${tests[*]}"))\$"
listing=$(ctest --test-dir "$QV_BUILD/win" -N -R "$selection" 2>&1) || true
if [ "$(sed -n 's/^Total Tests: //p' <<<"$listing")" != "${#tests[@]}" ]; then
    echo "the 32-bit build does not hold the tests ${tests[*]}:" >&2
    echo "$listing" >&2
    exit 1
fi
# The tests here check the 32-bit files' calls; the unit's flash timing is
# tested by the walk above and by the host's tests, so their unit's flash
# takes no time.
export QV_CASE_UNIT_OPTIONS=--instant
start=$(date +%s)
qv_wineserver_start
ctest --test-dir "$QV_BUILD/win" --output-on-failure --timeout 900 -R "$selection" || status=1
echo "32-bit loader and engine tests: $(seconds_since "$start") s"
exit "$status"
