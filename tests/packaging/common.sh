# Sourced by the packaging tests: reporting, file checks, and driving an installed batchconv-selection
# in the X session that CTest starts around the test. Expects $work, a temporary folder of the test's own.
# File names only ever travel as quoted arguments; nothing here evaluates them.

failures=0
# The project's tools, beside the tests.
tools_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../../tools" && pwd)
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
# jpeg_quality_is FILE N: FILE's first quantisation table is the standard luminance table scaled to JPEG
# quality N (the usual scaling: 5000/N below 50, 200-2N from 50), stored in zigzag order.
jpeg_quality_is() {
    od -An -tu1 -v -- "$1" | tr -s ' \n' '  ' | LC_ALL=C awk -v quality="$2" '
        BEGIN {
            split("16 11 10 16 24 40 51 61 12 12 14 19 26 58 60 55 14 13 16 24 40 57 69 56 " \
                  "14 17 22 29 51 87 80 62 18 22 37 56 68 109 103 77 24 35 55 64 81 104 113 92 " \
                  "49 64 78 87 103 121 120 101 72 92 95 98 112 100 103 99", standard, " ")
            split("0 1 8 16 9 2 3 10 17 24 32 25 18 11 4 5 12 19 26 33 40 48 41 34 27 20 13 6 7 14 21 28 " \
                  "35 42 49 56 57 50 43 36 29 22 15 23 30 37 44 51 58 59 52 45 38 31 39 46 53 60 61 54 47 " \
                  "55 62 63", zigzag, " ")
            scale = quality < 50 ? int(5000 / quality) : 200 - 2 * quality
        }
        {
            n = split($0, byte, " ")
            for (i = 1; i + 68 <= n; ++i)
                if (byte[i] == 255 && byte[i + 1] == 219 && byte[i + 4] == 0) {
                    for (k = 1; k <= 64; ++k) {
                        want = int((standard[zigzag[k] + 1] * scale + 50) / 100)
                        want = want < 1 ? 1 : want > 255 ? 255 : want
                        if (byte[i + 4 + k] + 0 != want)
                            exit 1
                    }
                    found = 1
                    exit 0
                }
        }
        END { exit found ? 0 : 1 }'
}
# validates_silently FILE: desktop-file-validate passes FILE with no error, warning or hint.
validates_silently() {
    local said status=0
    said=$(desktop-file-validate "$1" 2>&1) || status=$?
    [ -z "$said" ] || printf '%s\n' "$said" >&2
    [ "$status" -eq 0 ] && [ -z "$said" ]
}
# servicemenu_is_sound FILE: a Dolphin service menu by KDE's own rules, which desktop-file-validate does not
# know (it takes every file for an application's entry): a Service for KonqPopupMenu/Plugin that names the
# types it is offered on and its actions, each action a group with a Name and an Exec.
servicemenu_is_sound() {
    LC_ALL=C awk '
        /^\[/ { group = $0; next }
        /^#/ || /^$/ { next }
        {
            key = $0; sub(/=.*/, "", key); value = substr($0, length(key) + 2)
            if (group == "[Desktop Entry]") {
                entry[key] = value
            } else if (group ~ /^\[Desktop Action .+\]$/) {
                action = substr(group, 17, length(group) - 17)
                if (key == "Name") named[action] = 1
                if (key == "Exec") runs[action] = 1
            } else {
                printf "a group KDE does not read: %s\n", group > "/dev/stderr"; bad = 1
            }
        }
        END {
            if (entry["Type"] != "Service") { print "Type is not Service" > "/dev/stderr"; bad = 1 }
            if (entry["X-KDE-ServiceTypes"] != "KonqPopupMenu/Plugin") { print "not a KonqPopupMenu/Plugin" > "/dev/stderr"; bad = 1 }
            if (entry["MimeType"] == "") { print "no MimeType" > "/dev/stderr"; bad = 1 }
            n = split(entry["Actions"], actions, ";")
            for (i = 1; i <= n; ++i) {
                if (actions[i] == "") continue
                ++listed
                if (!named[actions[i]] || !runs[actions[i]]) { printf "action %s lacks Name or Exec\n", actions[i] > "/dev/stderr"; bad = 1 }
            }
            if (!listed) { print "no action" > "/dev/stderr"; bad = 1 }
            exit bad
        }' "$1"
}
# default_opener TYPE PREFIX: what xdg-mime names as the default program for TYPE on a desktop that holds
# nothing but the install under PREFIX (its own empty home and configuration; no other data folder).
default_opener() {
    local clean=$work/clean-desktop
    mkdir -p -- "$clean/config" "$clean/data"
    env -i PATH="$PATH" HOME="$clean" XDG_CONFIG_HOME="$clean/config" XDG_CONFIG_DIRS="$clean/config" \
        XDG_DATA_HOME="$clean/data" XDG_DATA_DIRS="$2/share" xdg-mime query default "$1"
}
# never_the_default PREFIX: for no picture type batchconv reads is its entry the default program, with or
# without the cache update-desktop-database makes of the entries.
never_the_default() {
    local prefix=$1 type said cache failed=0
    for cache in without with; do
        [ "$cache" = without ] || update-desktop-database -- "$prefix/share/applications"
        while read -r type; do
            said=$(default_opener "$type" "$prefix")
            [ -z "$said" ] || { printf '%s, %s the cache: %s\n' "$type" "$cache" "$said" >&2; failed=1; }
        done < <(grep -v '^#' -- "$tools_dir/../packaging/media-types")
    done
    rm -f -- "$prefix/share/applications/mimeinfo.cache"
    return "$failed"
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
    [ -f "$work/picture.ppm" ] || "$tools_dir/make-ppm" 64 48 >"$work/picture.ppm"
    for name in "$@"; do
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
    check "the Dolphin service menu is sound by KDE's rules" \
        servicemenu_is_sound "$prefix/share/kio/servicemenus/batchconv-servicemenu.desktop"
    check "batchconv is never the default program for a picture" never_the_default "$prefix"
    check "appstreamcli validates the metainfo" \
        metainfo_validates "$prefix/share/metainfo/org.example.batchconv.metainfo.xml"
    check "the metainfo launches the installed desktop entry" \
        grep -qF '<launchable type="desktop-id">batchconv.desktop</launchable>' \
        "$prefix/share/metainfo/org.example.batchconv.metainfo.xml"
}
