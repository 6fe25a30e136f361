#!/usr/bin/env bash
# The README's examples of smaller tables, run as they stand there: the DDS
# ROM is made, yosys keeps its quarter as a memory and the DDS around it
# compiles; the C accessor's program prints what the README says it prints.
#   smaller_tables_test.sh README KESTRAVO_CLI
set -euo pipefail
readme=$1
cli=$2
work=$(mktemp -d /tmp/kestravo-fold-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=readme_blocks.sh
. "$(dirname "$0")/readme_blocks.sh"

readme_blocks fold "$readme" "$work"
cd "$work"
for f in rom.sh dds.v accessor.sh main.c; do
    [ -s "$f" ] || fail "the README has no fold example $f"
done
# The commands call kestravo-cli by its name.
mkdir bin
ln -s "$cli" bin/kestravo-cli
export PATH=$work/bin:$PATH

bash -e rom.sh >rom.log 2>&1 || { cat rom.log >&2; fail "the ROM's commands"; }
grep -q '\$mem_v2 *1$' rom.log || fail "yosys keeps no memory: $(cat rom.log)"
! grep -q 'Warning' rom.log || fail "yosys warns: $(grep Warning rom.log)"
iverilog -Wall -o dds dds.v sine_rom.v >iverilog.log 2>&1 || { cat iverilog.log >&2; fail "the DDS does not compile"; }
[ ! -s iverilog.log ] || fail "iverilog warns: $(cat iverilog.log)"

said="65 of 256 stored; at 0, 64, 128, 192: 128 255 128 1"
grep -qF "prints \`$said\`" "$readme" || fail "the README no longer says what the program prints"
[ "$(bash -e accessor.sh)" = "$said" ] || fail "the program prints $(bash -e accessor.sh)"
echo "the README's smaller tables are made as it says"
