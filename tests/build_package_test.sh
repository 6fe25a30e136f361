#!/usr/bin/env bash
# A CMake project built against the installed package, out of source, with
# Make and with Ninja: its tables are made, remade when the tables file
# changes and only where their bytes change, and a deleted one comes back.
#   build_package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$build_dir/package-test
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The package as a distribution installs it, into a folder of its own.
DESTDIR=$work/root cmake --install "$build_dir" --prefix /usr >/dev/null

generators=("Unix Makefiles")
if command -v ninja >/dev/null; then generators+=(Ninja); else echo "no ninja: Make only (./dev test installs it)"; fi

for generator in "${generators[@]}"; do
    echo "== $generator"
    src=$work/${generator// /-}/src
    bin=$work/${generator// /-}/build
    mkdir -p "$(dirname "$src")"
    cp -r "$source_dir/tests/build_package" "$src"
    tables=$src/tables/kestravo.toml
    gen=$src/tables/gen

    build() {
        cmake --build "$bin" -j 4 >"$bin.log" 2>&1 || { cat "$bin.log" >&2; fail "$generator: the build failed"; }
    }
    made() { grep -q "Making the tables" "$bin.log"; }
    compiled() { grep -qE "Building C object|\.c\.o$" "$bin.log"; }
    says() {
        local program
        for program in waves waves_too; do
            [ "$("$bin/$program")" = "$1" ] || fail "$generator: $program says $("$bin/$program"), not $1"
        done
    }

    cmake -S "$src" -B "$bin" -G "$generator" -DCMAKE_PREFIX_PATH="$work/root/usr" >"$bin.log" 2>&1 ||
        { cat "$bin.log" >&2; fail "$generator: configuring failed"; }
    build
    says "320 1 30 -30 10 225"
    # Each output names the tables file from its own folder.
    for f in waves.c waves.h ramp.s; do
        [ "$(head -n 1 "$gen/$f")" = "$(
            [ $f = ramp.s ] && echo "; made by kestravo-cli build ../kestravo.toml" ||
                echo "/* made by kestravo-cli build ../kestravo.toml */"
        )" ] || fail "$generator: $f begins $(head -n 1 "$gen/$f")"
    done

    build
    ! made && ! compiled || fail "$generator: a second build did something: $(cat "$bin.log")"

    # A comment changes no table: build runs, no output is rewritten, nothing
    # is compiled.
    touch -d '1 hour ago' "$gen"/*
    before=$(stat -c %Y "$gen"/*)
    sleep 1
    echo "# a comment" >>"$tables"
    build
    made || fail "$generator: a changed tables file did not run build"
    ! compiled || fail "$generator: a comment recompiled: $(cat "$bin.log")"
    [ "$(stat -c %Y "$gen"/*)" = "$before" ] || fail "$generator: a comment rewrote outputs"

    # New values: every output holding them is rewritten, and the programs
    # say them.
    sed -i 's/%x\*25/%x*20/' "$tables"
    build
    compiled || fail "$generator: new values compiled nothing"
    says "320 1 30 -30 10 180"
    grep -q '180' "$gen/ramp.s" || fail "$generator: ramp.s has not the new values"

    # A deleted output comes back: at once with Ninja, which knows it as an
    # output; with Make once the tables file changes.
    rm "$gen/waves.h"
    [ "$generator" = Ninja ] || touch "$tables"
    build
    [ -f "$gen/waves.h" ] || fail "$generator: a deleted output was not made again"
    says "320 1 30 -30 10 180"

    # A new output: the project is configured again and compiles it.
    cat >>"$tables" <<'TOML'
[outputs."gen/extra.c"]
[[outputs."gen/extra.c".tables]]
name = "extra"
values = "3"
formula = "%x"
TOML
    build
    nm "$bin/waves" | grep -q ' extra$' || fail "$generator: the new output is not in the program"

    # A fault of the tables file stops the configuration, told at its place.
    echo "nope = 1" >>"$tables"
    if cmake "$bin" >"$bin.log" 2>&1; then fail "$generator: a broken tables file configured"; fi
    # CMake wraps the message's lines.
    tr -s ' \n' '  ' <"$bin.log" | grep -q "kestravo_add_tables: kestravo-cli: $tables:[0-9]*:1: unknown key nope" ||
        fail "$generator: the fault is not told: $(cat "$bin.log")"
done
echo "the package builds the project with every generator"
