// The Verilog form: one self-contained synchronous ROM module a table, which
// gives the whole table's sample `addr` at each rising edge of `clk`, and 0
// for an address at or past its end. A folded table's module holds the part
// stored, as a memory the synthesis tools map to block RAM, and unfolds it
// in the logic around the memory's registered read.

#include <bit>
#include <string>

#include "forms/forms.h"
#include "forms/source_text.h"
#include "forms/unfold.h"
#include "forms/value_lines.h"

namespace kestravo::output {

namespace {

std::string Hex(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int k = digits - 1; k >= 0; --k, value >>= 4)
        text[static_cast<std::size_t>(k)] = "0123456789ABCDEF"[value & 0xF];
    return text;
}

// A W-bit constant: "16'h0000".
std::string Constant(int bits, std::uint64_t value) {
    return std::to_string(bits) + "'h" + Hex(value & MaskOf(bits / 8), bits / 4);
}

// Hexadecimal digits enough for every index below n.
int DigitsFor(std::uint64_t n) {
    int digits = 1;
    for (std::uint64_t last = n > 0 ? n - 1 : 0; last > 0xF; last >>= 4) ++digits;
    return digits;
}

}  // namespace

void WriteVerilog(const SineTable& table, const Options& options, BufferedSink& out) {
    PutHeaderComment(out, options.command, "//");
    const std::string& name = options.name;
    PutFoldComment(out, table, name, "//");
    const ElementType type = table.fit.type;
    const int bits = 8 * BytesOf(type);
    const std::string word = "[" + std::to_string(bits - 1) + ":0]";
    const std::int64_t n = table.full_count(), stored = table.count();
    // The bits of the last address, at least one.
    const int address_bits =
        std::max(1, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(std::max<std::int64_t>(n - 1, 0)))));
    const std::string address = "[" + std::to_string(address_bits - 1) + ":0]";
    out.Put("module " + name + " (\n    input wire clk,\n    input wire " + address + " addr,\n    output reg " +
            (IsSigned(type) ? "signed " : "") + word + " data\n);\n\n");
    out.Put("    localparam " + name + "_LENGTH = " + std::to_string(stored) + ";\n");
    if (table.fold.kind != FoldKind::None)
        out.Put("    localparam " + name + "_FULL_LENGTH = " + std::to_string(n) + ";\n");
    const std::string zero = Constant(bits, 0);
    if (stored == 0) {
        out.Put("\n    always @(posedge clk) data <= " + zero + ";\n\nendmodule\n");
        return;
    }

    out.Put("\n    reg " + word + " rom [0:" + std::to_string(stored - 1) + "];\n    initial begin\n");
    const std::string assigned = "] = " + std::to_string(bits) + (options.radix == Radix::Hex ? "'h" : "'d");
    LineStyle line{"        rom['h", "", ";\n", 1};
    line.address_digits = DigitsFor(static_cast<std::uint64_t>(stored));
    line.after_address = assigned;
    PutValueLines(out, table, {name, Part::Take::Element, type},
                  {options.radix, HexStyle::ZeroX, bits / 8, true, false, true}, line);
    out.Put("    end\n\n");

    const Fold& f = table.fold;
    const std::string half = std::to_string(n / 2), quarter = std::to_string(n / 4);
    out.Put("    // Where sample addr is stored, and what becomes of it there.\n");
    out.Put("    wire past = addr >= " + std::to_string(n) + ";\n");
    std::string at = "addr";
    if (f.kind != FoldKind::None) {
        out.Put("    wire second = addr >= " + half + ";\n");
        out.Put("    wire " + address + " h = second ? addr - " + half + " : addr;\n");
        at = "h";
        if (f.mirror == Mirror::HalfSample) at = "h < " + quarter + " ? h : " + std::to_string(n / 2 - 1) + " - h";
        if (f.mirror == Mirror::Sample) at = "h <= " + quarter + " ? h : " + half + " - h";
        out.Put("    wire " + address + " at = " + at + ";\n");
        at = "at";
    }
    out.Put("\n    reg " + word + " word;\n    reg " + std::string(f.kind != FoldKind::None ? "negate, " : "") +
            "zero;\n    always @(posedge clk) begin\n        word <= rom[" + at + "];\n");
    if (f.kind != FoldKind::None) out.Put("        negate <= second;\n");
    out.Put("        zero <= past;\n    end\n\n");
    const std::string value = f.kind != FoldKind::None
                                  ? "negate ? " + Constant(bits, static_cast<std::uint64_t>(f.k)) + " - word : word"
                                  : "word";
    out.Put("    always @* data = zero ? " + zero + " : " + value + ";\n\nendmodule\n");
}

}  // namespace kestravo::output
