#!/usr/bin/env bash
# What a distribution and a desktop check of an installed Kestravo, with their
# own tools: the validators, man, bash-completion, dpkg and lintian.
#
#   packaging_test.sh CHECK SOURCE_DIR BUILD_DIR
#
# CHECK is one of: install (into BUILD_DIR/packaging-test/root, which the
# others read), tree, manual, completion, icons, dirs, deb.
set -euo pipefail
check=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
work=$build_dir/packaging-test
root=$work/root
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (./dev test installs it)" >&2; exit 1; }
    done
}

# Every file an installation holds, below the prefix.
expected_files() {
    cat <<'EOF'
bin/kestravo
bin/kestravo-cli
share/applications/org.kestravo.Kestravo.desktop
share/bash-completion/completions/kestravo-cli
share/cmake/Kestravo/KestravoConfig.cmake
share/cmake/Kestravo/KestravoConfigVersion.cmake
share/doc/kestravo/changelog.gz
share/doc/kestravo/copyright
share/icons/hicolor/128x128/apps/kestravo.png
share/icons/hicolor/256x256/apps/kestravo.png
share/icons/hicolor/48x48/apps/kestravo.png
share/icons/hicolor/64x64/apps/kestravo.png
share/icons/hicolor/scalable/apps/kestravo.svg
share/man/man1/kestravo-cli.1.gz
share/man/man1/kestravo.1.gz
share/metainfo/org.kestravo.Kestravo.metainfo.xml
EOF
}

# compare_files PREFIX_DIR WHAT: the files below PREFIX_DIR are exactly the
# expected ones.
compare_files() {
    local listing
    listing=$(cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$listing" != "$(expected_files | LC_ALL=C sort)" ]; then
        fail "$2 holds other files than expected:"
        diff <(expected_files | LC_ALL=C sort) <(echo "$listing") >&2 || true
    fi
}

# has_section FILE NAME: the ELF file has the section. Not a pipe into
# `grep -q`: that leaves as soon as it matches, and under pipefail readelf's
# SIGPIPE for the rest of its output would read as the section missing.
has_section() {
    local sections
    sections=$(readelf -SW "$1") || return 2
    [[ $sections == *" $2 "* ]]
}

# PNG width and height from the header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}

check_install() {
    rm -rf "$root"
    DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null
}

check_tree() {
    need desktop-file-validate appstreamcli readelf
    compare_files "$root/usr" "the installed tree"
    local out
    out=$(desktop-file-validate "$root"/usr/share/applications/*.desktop 2>&1) || true
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    # The tree as a whole: metainfo, and the desktop entry it launches.
    appstreamcli validate-tree --no-net --strict "$root" >"$work/appstream.log" 2>&1 ||
        fail "appstreamcli validate-tree: $(cat "$work/appstream.log")"
    # Software centres show the newest release; it must be this one.
    local version release
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
    release=$(grep -o '<release version="[^"]*"' "$root"/usr/share/metainfo/*.xml | head -1 | cut -d'"' -f2)
    [ "$release" = "$version" ] || fail "the metainfo's newest release is $release, the project is $version"
    local dir size
    for dir in "$root"/usr/share/icons/hicolor/*x*; do
        size=$(png_size "$dir/apps/kestravo.png")
        [ "$size" = "$(basename "$dir")" ] || fail "icon in $(basename "$dir") is $size"
    done
    # A plain install keeps the binaries as built.
    has_section "$root/usr/bin/kestravo-cli" .symtab || fail "cmake --install stripped kestravo-cli"
}

check_manual() {
    need man
    local page text verb
    for page in kestravo kestravo-cli; do
        # lintian reports groff's warnings about a page, too.
        LC_ALL=C MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" \
            >"$work/$page.txt" 2>"$work/$page.err" || fail "man -l $page.1.gz failed"
        [ ! -s "$work/$page.err" ] || fail "man $page: $(cat "$work/$page.err")"
        grep -q "^NAME" "$work/$page.txt" || fail "man $page has no NAME section"
    done
    text=$(LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/kestravo-cli.1.gz")
    local words
    words=$(tr -s ' \n' '  ' <<<"$text")
    for verb in eval sine formula build; do
        grep -qE "kestravo-cli \[?$verb( |\])" <<<"$words" ||
            fail "the manual page does not show kestravo-cli $verb"
    done
    # help2man makes a heading of a help line that ends in a colon; it must
    # read as the help wrote it.
    local heading
    while IFS= read -r heading; do
        grep -qF -- "$heading" <<<"$text" || fail "the manual page garbles the heading: $heading"
    done < <("$build_dir/cli/kestravo-cli" --help | grep -E '^[^ ].*:$' || true)
}

check_completion() {
    need bash
    local scripts=/usr/share/bash-completion/bash_completion
    [ -r "$scripts" ] || { echo "FAIL: bash-completion is not installed (./dev test installs it)" >&2; exit 1; }
    local files=$work/completion-files
    rm -rf "$files"
    mkdir -p "$files"
    touch "$files/wave.c" "$files/wave.s" "$files/wave.toml"
    # The forms the help lists under --format, with their other names.
    local formats
    formats=$("$build_dir/cli/kestravo-cli" --help | sed -nE 's/^ {16}([a-z0-9-]+(, [a-z0-9-]+)*)  .*/\1/p' |
        tr -s ', ' '\n\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ *$//')
    [[ $formats == *" be "* && $formats == *" z80"* ]] || fail "no forms found in the help: $formats"
    # The types, as the help's synopsis of --type lists them.
    local types
    types=$("$build_dir/cli/kestravo-cli" --help | sed -nE 's/^  --type ([a-z0-9|]+).*/\1/p' | tr '|' '\n' |
        LC_ALL=C sort | tr '\n' ' ' | sed 's/ *$//')
    [[ $types == *s16* ]] || fail "no types found in the help: $types"
    # line|expected words, sorted; a line ends where the cursor is.
    local cases=(
        "kestravo-cli fo|formula"
        "kestravo-cli |--help --version build eval formula report sine"
        "kestravo-cli formula --format |$formats"
        "kestravo-cli sine --format=|$formats"
        "kestravo-cli sine --format=ca|ca65"
        "kestravo-cli sine --type |$types"
        "kestravo-cli formula --overflow c|clamp"
        "kestravo-cli formula --radix |dec hex"
        "kestravo-cli sine --rounding |away ceil even floor trunc"
        "kestravo-cli formula --fold q|quarter"
        "kestravo-cli sine --split |lohi none"
        "kestravo-cli sine --ampl|--amplitude"
        "kestravo-cli formula --amp|"
        "kestravo-cli formula --fo|--fold --format --formula"
        "kestravo-cli eval --|--help --hex"
        "kestravo-cli eval s|"
        "kestravo-cli sine --values |"
        "kestravo-cli sine -o wave.|wave.c wave.s wave.toml"
        "kestravo-cli formula --output=wave.|wave.c wave.s wave.toml"
        "kestravo-cli build wave.|wave.toml"
        "kestravo-cli build --|--check --help --list --threads"
        "kestravo-cli build --threads |"
        "kestravo-cli eval -- --|"
        "kestravo-cli nope --|"
        "kestravo-cli report |formula sine"
        "kestravo-cli report --json f|formula"
        "kestravo-cli report sine |"
        "kestravo-cli report sine --pl|--plot"
        "kestravo-cli report formula --plot wave.|wave.c wave.s wave.toml"
    )
    # Every option the command's help names must be offered, on its own or
    # after a verb; a quoted one is an example of the syntax.
    local options
    options=$("$build_dir/cli/kestravo-cli" --help | grep -oE -- '(^|[^a-z"-])(-o|--[a-z][a-z-]*)' |
        grep -oE -- '-o|--[a-z][a-z-]*' | LC_ALL=C sort -u | tr '\n' ' ')
    (
        cd "$files"
        # bash-completion finds the script where the installation put it.
        XDG_DATA_DIRS=$root/usr/share bash --norc --noprofile -c '
            source "$1"
            shift
            __load_completion kestravo-cli || { echo "FAIL: no completion found for kestravo-cli"; exit 1; }
            function=$(complete -p kestravo-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
            complete_line() {
                local line=$1
                # readline makes a word of the "=" of "--name=value".
                read -ra COMP_WORDS <<<"${line//=/ = }"
                [[ $line == *" " || $line == *"=" ]] && COMP_WORDS+=("")
                COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                COMP_LINE=$line
                COMP_POINT=${#line}
                COMPREPLY=()
                "$function" kestravo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
                printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " " | sed "s/ *$//"
            }
            failed=0
            options=$1
            shift
            for case in "$@"; do
                line=${case%%|*}
                expected=${case#*|}
                got=$(complete_line "$line")
                if [ "$got" != "$expected" ]; then
                    echo "FAIL: \"$line\" completes to \"$got\", not \"$expected\""
                    failed=1
                fi
            done
            offered=" $(for words in "" "eval -" "sine -" "formula -" "report -" "build -"; do complete_line "kestravo-cli $words"; echo; done | tr "\n" " ") "
            for option in $options; do
                [[ $offered == *" $option "* ]] || { echo "FAIL: the completion does not offer $option"; failed=1; }
            done
            exit $failed
        ' completion "$scripts" "$options" "${cases[@]}"
    ) >&2 || failures=$((failures + 1))
}

check_icons() {
    need python3
    # The committed icons are what the icon tool draws today.
    rm -rf "$work/icons"
    python3 "$source_dir/tools/make_icon.py" "$work/icons"
    diff -r "$source_dir/resources/icons/hicolor" "$work/icons" >&2 ||
        fail "resources/icons differ from what tools/make_icon.py draws"
}

# A configuration with every directory moved: each install destination must
# follow its GNUInstallDirs variable.
check_dirs() {
    local tree=$work/dirs
    rm -rf "$tree"
    cmake -S "$source_dir" -B "$tree" -DKESTRAVO_TESTS=OFF -DCMAKE_INSTALL_BINDIR=x-bin \
        -DCMAKE_INSTALL_DATADIR=x-data -DCMAKE_INSTALL_MANDIR=x-man -DCMAKE_INSTALL_DOCDIR=x-doc >/dev/null
    local destinations stray
    destinations=$(grep -rhoE 'DESTINATION "[^"]*"' --include=cmake_install.cmake "$tree" |
        sed -E 's/DESTINATION "\$\{CMAKE_INSTALL_PREFIX\}\/?//; s/"$//' | LC_ALL=C sort -u)
    [ -n "$destinations" ] || fail "no install destinations found"
    stray=$(grep -vE '^x-(bin|data|man|doc)(/|$)' <<<"$destinations" || true)
    [ -z "$stray" ] || fail "install destinations that ignore GNUInstallDirs: $stray"
}

check_deb() {
    need cpack dpkg-deb dpkg-shlibdeps lintian readelf
    local out=$work/deb
    rm -rf "$out"
    (cd "$build_dir" && cpack -G DEB -B "$out" >"$work/cpack.log" 2>&1) || {
        cat "$work/cpack.log" >&2
        fail "cpack -G DEB failed"
        return
    }
    local deb
    deb=$(ls "$out"/*.deb)
    dpkg-deb -x "$deb" "$out/root"
    compare_files "$out/root/usr" "the .deb"
    local binary
    for binary in kestravo kestravo-cli; do
        if has_section "$out/root/usr/bin/$binary" .symtab || has_section "$out/root/usr/bin/$binary" .debug_info; then
            fail "$binary in the .deb is not stripped"
        fi
    done
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    local library
    for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
        [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
    done
    lintian --allow-root --fail-on error,warning "$deb" >&2 || fail "lintian rejects $(basename "$deb")"
}

mkdir -p "$work"
case "$check" in
install | tree | manual | completion | icons | dirs | deb) "check_$check" ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
