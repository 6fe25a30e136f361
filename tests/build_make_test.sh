#!/usr/bin/env bash
# The README's make example, run as it stands there, with warnings as
# errors: it builds, a second run does nothing, a change of the tables file
# recompiles only what a changed table reaches, and a deleted output is made
# again.
#   build_make_test.sh README KESTRAVO_CLI
set -euo pipefail
readme=$1
cli=$2
work=$(mktemp -d /tmp/kestravo-make-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=readme_blocks.sh
. "$(dirname "$0")/readme_blocks.sh"

readme_blocks make "$readme" "$work"
cd "$work"
for f in Makefile kestravo.toml demo.c; do
    [ -s "$f" ] || fail "the README has no make example $f"
done

run_make() {
    make KESTRAVO_CLI="$cli" CFLAGS="-Wall -Wextra -Werror" "$@" >make.log 2>&1 || { cat make.log >&2; fail "make $*"; }
}
# Every file an hour older, so that a rewrite shows.
age() {
    touch -d '1 hour ago' ./*
}
time_of() { stat -c %Y "$1"; }

run_make
[ "$(./demo)" = "256 records; at 32: 90 90" ] || fail "demo says $(./demo)"
# A second run has nothing to do.
run_make
! grep -qE 'build kestravo.toml|cc ' make.log || fail "a second make did something: $(cat make.log)"

# A comment changes no table: build runs, nothing is compiled.
age
before=$(time_of demo.o)$(time_of sincos.o)
echo "# a comment" >>kestravo.toml
run_make
[ "$(time_of demo.o)$(time_of sincos.o)" = "$before" ] || fail "a comment recompiled the program"
grep -q 'build kestravo.toml' make.log || fail "a changed tables file did not run build"

# New values change sincos.c only: its object is remade, demo.o is not.
age
before=$(time_of demo.o)
sed -i '0,/127\*sin/s//100*sin/' kestravo.toml
run_make
[ "$(time_of demo.o)" = "$before" ] || fail "new values recompiled demo.o"
[ "$(time_of sincos.o)" -gt "$before" ] || fail "new values did not recompile sincos.o"
[ "$(./demo)" = "256 records; at 32: 71 90" ] || fail "demo says $(./demo) after the change"

# A deleted output is made again, and the other stays as it was.
age
before=$(time_of sincos.c)
rm sincos.h
run_make
[ -f sincos.h ] || fail "a deleted output was not made again"
[ "$(time_of sincos.c)" = "$before" ] || fail "making a deleted output again rewrote the other"
[ "$(./demo)" = "256 records; at 32: 71 90" ] || fail "demo says $(./demo) after sincos.h was made again"
echo "the make example builds and rebuilds as it should"
