#!/usr/bin/env bash
# Builds everything and runs every test, once each, in parts that run side by
# side (they share no display, Wine prefix or wineserver):
#   host     the host tests natively, the short fault matrix among them;
#   windows  the Windows tests under Wine, in three lanes (below);
#   32-bit   where 32-bit programs run only in a guest (scripts/machine-kind.sh),
#            the shipped 32-bit files executed there; elsewhere the Windows
#            tests run that build itself;
#   fuzz     a short fuzz run.
# Each part's output is printed when all have ended, then each part's time.
# QV_32BIT=guest takes the guest's path on a machine that runs 32-bit
# programs itself.
set -euo pipefail
QV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
start=$(date +%s)
logs=$(mktemp -d "${TMPDIR:-/tmp}/qv-test-logs.XXXXXX")
trap 'rm -rf "$logs"' EXIT
# Which path this machine takes can be told once Wine is installed. The
# guest's kernel is fetched while the build runs.
"$QV_ROOT/scripts/setup.sh"
source "$QV_ROOT/scripts/machine-kind.sh"
if [ "$QV_32BIT" = guest ]; then
    "$QV_ROOT/scripts/win32-guest.sh" --prepare >"$logs/guest-prepare.log" 2>&1 &
    guest_prepared=$!
fi
"$QV_ROOT/scripts/build.sh"
build_seconds=$(($(date +%s) - start))
source "$QV_ROOT/scripts/wine-env.sh"
parts=()

# part NAME COMMAND...: runs the command in the background, its output, exit
# status and seconds kept under the part's name.
part() {
    local name=$1
    shift
    parts+=("$name")
    (
        begun=$(date +%s)
        status=0
        "$@" >"$logs/$name.log" 2>&1 </dev/null || status=$?
        echo "$status $(($(date +%s) - begun))" >"$logs/$name.result"
    ) &
}

host_tests() {
    ctest --test-dir "$QV_BUILD" --output-on-failure -j"$(nproc)"
}

# The Windows tests in lanes, each on a display of its own: the walks and the
# video page's cases (each makes Wine prefixes of its own), the walk on each
# of the oldest Windows versions (a prefix of its own each), the loader's and
# the engine's cases (in a prefix of their own), and the rest (in the build's
# prefix). A lane with a prefix keeps one wineserver for it.
walks='^(page_tour|release_zip_tour|video_page\..*)$'
old_windows='^page_tour_.+$'
link='^(loader_.*|engine_.*)$'
windows_lane() {
    local prefix=$1
    shift
    unset DISPLAY
    qv_display
    trap qv_stop EXIT
    if [ -n "$prefix" ]; then
        export WINEPREFIX=$prefix
        qv_wine_prefix
        qv_wineserver_start
    fi
    ctest --test-dir "$QV_WIN_BUILD" --output-on-failure --timeout 300 "$@"
}

# The guest shares its scratch folder from under /tmp, where clones and CI
# folders may lie too; the walk's pictures are kept in the build.
guest_tests() {
    local scratch
    scratch=$(mktemp -d /tmp/qv-32bit-tour.XXXXXX)
    local status=0
    "$QV_ROOT/scripts/test-32bit.sh" "$scratch" || status=$?
    rm -rf "$QV_BUILD/32bit-tour-pictures"
    cp -r "$scratch" "$QV_BUILD/32bit-tour-pictures" && rm -rf "$scratch"
    return "$status"
}

part host host_tests
part windows-walks windows_lane "" -R "$walks"
# In the Windows build of the path taken: a 32-bit prefix cannot run the
# 64-bit twin, and one build tree may take both paths in turn.
part windows-link windows_lane "$QV_WIN_BUILD/wineprefix-link" -R "$link"
part windows windows_lane "$WINEPREFIX" -E "$walks|$link|$old_windows"
for version in win2k winxp; do
    part "windows-$version" windows_lane "" -R "^page_tour_$version\$"
done
if [ "$QV_32BIT" = guest ]; then
    # Had the fetch failed, the guest's own run fetches again and says why.
    wait "$guest_prepared" || true
    part 32-bit guest_tests
fi
part fuzz nice -n 10 "$QV_ROOT/scripts/fuzz.sh" 20
wait

status=0
table=$(printf '%-14s %8s  %s\n' part seconds result)
table+=$'\n'$(printf '%-14s %8s  %s' build "$build_seconds" passed)
for name in "${parts[@]}"; do
    read -r code seconds <"$logs/$name.result"
    echo "==== $name"
    cat "$logs/$name.log"
    result=passed
    if [ "$code" -ne 0 ]; then
        result="failed ($code)"
        status=1
    fi
    table+=$'\n'$(printf '%-14s %8s  %s' "$name" "$seconds" "$result")
done
echo "==== times ($QV_32BIT: $([ "$QV_32BIT" = guest ] &&
    echo 'Windows tests on the 64-bit twin, the 32-bit files in a guest' ||
    echo 'Windows tests on the 32-bit build'))"
echo "$table"
echo "all: $(($(date +%s) - start)) s"
exit $status
