#!/usr/bin/env bash
# Builds the game's content twice from the sources, each time in a new build folder, and
# compares the two data.pak byte for byte: the same sources must give the same archive. The
# second build changes what must not matter: the folder's path and its length, the time zone,
# the locale and the file mode mask. On a difference it names the entries that differ.
#   content_builds_twice.sh CMAKE SOURCE_DIR GENERATOR [CONFIGURE_ARG...]
set -u
cmake="$1"
source="$2"
generator="$3"
shift 3
configure=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# build FOLDER: configures a build of the game in FOLDER and makes its data.pak.
build() {
    local folder="$1"
    local started=$SECONDS
    if ! "$cmake" -S "$source" -B "$folder" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
        "${configure[@]}" >"$folder.log" 2>&1 ||
        ! "$cmake" --build "$folder" --parallel "$(nproc)" --target datapak >>"$folder.log" 2>&1; then
        tail -n 40 "$folder.log"
        fail "the build in $folder failed"
    fi
    echo "built $folder in $((SECONDS - started)) s"
}

first="$work/a"
second="$work/the-second-build-of-the-content"
build "$first"
(
    umask 077
    export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
    build "$second"
) || exit 1

one="$first/bin/data.pak"
two="$second/bin/data.pak"
[[ -s "$one" && -s "$two" ]] || fail "a build made no data.pak"
if cmp -s "$one" "$two"; then
    echo "the same data.pak twice: $(stat -c %s "$one") bytes"
    exit 0
fi

# Which entries differ, from the archives unpacked side by side.
for side in one two; do
    mkdir "$work/$side"
    (cd "$work/$side" && "$cmake" -E tar xf "${!side}") || fail "cannot unpack the $side data.pak"
done
list() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
differing=0
while read -r entry; do
    if [[ ! -f "$work/one/$entry" ]]; then
        echo "only in the second data.pak: $entry"
    elif [[ ! -f "$work/two/$entry" ]]; then
        echo "only in the first data.pak: $entry"
    elif ! cmp -s "$work/one/$entry" "$work/two/$entry"; then
        echo "differs: $entry"
    else
        continue
    fi
    differing=$((differing + 1))
done < <(LC_ALL=C sort -u <(list "$work/one") <(list "$work/two"))
[[ $differing -gt 0 ]] || echo "every entry is the same: the archives differ in their own headers"
cmp "$one" "$two"
fail "two builds of the same sources made different data.pak"
