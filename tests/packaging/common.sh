# Sourced by the packaging tests: reporting, file checks, and driving an installed batchconv-selection
# in the X session that CTest starts around the test. Expects $work, a temporary folder of the test's own.
# File names only ever travel as quoted arguments; nothing here evaluates them.

failures=0
pass() { printf 'PASS: %s\n' "$1"; }
fail() {
    printf 'FAIL: %s\n' "$1" >&2
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command (an argument vector) and reports its outcome.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# finish: the test's exit status.
finish() {
    if [ "$failures" -gt 0 ]; then
        printf '%d checks failed\n' "$failures" >&2
        exit 1
    fi
    echo "all checks passed"
}

# has_content FILE TEXT: FILE holds exactly TEXT.
has_content() { [ -f "$1" ] && cmp -s -- "$1" <(printf '%s' "$2"); }
# holds_exactly FOLDER NAME...: FOLDER holds these entries and no other.
holds_exactly() {
    local folder=$1 listed
    shift
    [ -d "$folder" ] || return 1
    listed=$(ls -A -- "$folder" | LC_ALL=C sort)
    [ "$listed" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] && return 0
    printf '%s holds: %s\n' "$folder" "$(tr '\n' ' ' <<<"$listed")" >&2
    return 1
}
is_relative_link() { [ -L "$1" ] && [[ $(readlink -- "$1") != /* ]]; }
is_jpeg() { [ "$(head -c 3 -- "$1" | od -An -tx1 | tr -d ' ')" = ffd8ff ]; }
is_empty_folder() { [ -d "$1" ] && [ -z "$(ls -A -- "$1")" ]; }
# jpeg_quality_is FILE N: FILE's quantisation tables are those of JPEG quality N.
jpeg_quality_is() { [ "$(identify -format '%Q' -- "$1")" = "$2" ]; }
# validates_silently FILE: desktop-file-validate passes FILE with no error, warning or hint.
validates_silently() {
    local said status=0
    said=$(desktop-file-validate "$1" 2>&1) || status=$?
    [ -z "$said" ] || printf '%s\n' "$said" >&2
    [ "$status" -eq 0 ] && [ -z "$said" ]
}
# metainfo_validates FILE: appstreamcli finds no error or warning in FILE, offline.
metainfo_validates() { appstreamcli validate --no-net --no-color "$1" >&2; }

# The session's own lock, trash and temporary folder: a batchconv the developer has open must not count
# as another copy, and a list file left behind must show.
isolate_session() {
    export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data TMPDIR=$work/tmp QT_QPA_PLATFORM=xcb
    mkdir -m 700 -- "$XDG_RUNTIME_DIR"
    mkdir -- "$TMPDIR"
}

# run_window SELECTION FOLDER ARGUMENT...: runs the batchconv-selection SELECTION in FOLDER, presses Enter
# in the window and waits for the end; sets status to its exit status (-1 when the window never showed,
# -2 when it did not end in time).
run_window() {
    local selection=$1 folder=$2 window tries
    shift 2
    # Its own process group, so that a run that hangs can be ended with everything it started.
    (cd -- "$folder" && exec setsid "$selection" "$@") &
    local pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --classname '^batchconv$' | head -n 1 || true)
    if [ -n "$window" ]; then
        xdotool windowfocus --sync "$window" key Return
        for ((tries = 0; tries < 600; tries++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    if kill -0 "$pid" 2>/dev/null; then
        kill -- -"$pid" 2>/dev/null || true
        wait "$pid" || true
        status=$([ -n "$window" ] && echo -2 || echo -1)
        return
    fi
    status=0
    wait "$pid" || status=$?
}

# wait_for_jpeg FILE: the converter of a single file goes on after the window has closed.
wait_for_jpeg() {
    local tries
    for ((tries = 0; tries < 200; tries++)); do
        [ -s "$1" ] && is_jpeg "$1" && return 0
        sleep 0.1
    done
    return 1
}

# make_pictures FOLDER NAME...: copies of one small picture under the given names.
make_pictures() {
    local folder=$1 name
    shift
    mkdir -p -- "$folder"
    [ -f "$work/picture.ppm" ] || convert -size 64x48 gradient:red-blue "$work/picture.ppm"
    for name in "$@"; do
        # Copied from a plain name: ImageMagick reads meaning into names such as "-x" or "a[0]".
        cp -- "$work/picture.ppm" "$folder/$name"
    done
}

# check_installed_layout PREFIX BUILD_DIR: what an install of BUILD_DIR puts under PREFIX.
check_installed_layout() {
    local prefix=$1 build=$2 file
    local program_folder=$prefix/lib/batchconv
    local programs=(batchconv i_view32.exe) library=()
    if [ -x "$build/bin/i_view32-full" ]; then
        programs+=(i_view32-full)
        library=("$(basename -- "$build"/bin/libvips-cpp.so.*)")
    fi
    check "bin/ holds only the commands a user runs" holds_exactly "$prefix/bin" batchconv batchconv-selection
    check "bin/batchconv is a relative link" is_relative_link "$prefix/bin/batchconv"
    check "bin/batchconv leads to the window in the program folder" \
        test "$(readlink -f -- "$prefix/bin/batchconv")" = "$program_folder/batchconv"
    check "the program folder holds the programs, their library and the files beside them" \
        holds_exactly "$program_folder" "${programs[@]}" "${library[@]}" I_view32.ini Readme.txt
    for file in "${programs[@]/#/lib/batchconv/}" bin/batchconv-selection share/kio/servicemenus/batchconv-servicemenu.desktop; do
        check "$file is installed executable" test -f "$prefix/$file" -a -x "$prefix/$file"
    done
    for file in share/doc/batchconv/README.md share/doc/batchconv/copyright share/doc/batchconv/changelog.gz \
        share/doc/batchconv/window.png share/man/man1/batchconv.1.gz share/man/man1/batchconv-selection.1.gz \
        share/icons/hicolor/scalable/apps/batchconv.svg; do
        check "$file is installed" test -f "$prefix/$file"
    done
    if [ ${#library[@]} -gt 0 ]; then
        check "the copyright file covers the shipped libvips library" \
            grep -qxF 'Files: usr/lib/batchconv/libvips-cpp.so.*' "$prefix/share/doc/batchconv/copyright"
    fi
    check "Readme.txt explains the window's message that points at it" \
        grep -qF 'Please Read the Readme.txt file, Need a file' "$program_folder/Readme.txt"
    check "the desktop entry names the installed icon" \
        grep -qxF 'Icon=batchconv' "$prefix/share/applications/batchconv.desktop"
    check "desktop-file-validate finds nothing to say" \
        validates_silently "$prefix/share/applications/batchconv.desktop"
    check "appstreamcli validates the metainfo" \
        metainfo_validates "$prefix/share/metainfo/org.example.batchconv.metainfo.xml"
    check "the metainfo launches the installed desktop entry" \
        grep -qF '<launchable type="desktop-id">batchconv.desktop</launchable>' \
        "$prefix/share/metainfo/org.example.batchconv.metainfo.xml"
}
