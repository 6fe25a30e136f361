#include "forms/value_lines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "table/cpus.h"
#include "table/placed_thread.h"

namespace kestravo::output {

namespace {

// "00" to "99", and "00" to "FF": two digits a lookup.
constexpr auto kDecimalPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();
constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[2 * i] = "0123456789ABCDEF"[i >> 4];
        pairs[2 * i + 1] = "0123456789ABCDEF"[i & 0xF];
    }
    return pairs;
}();

int DecimalDigits(std::uint64_t u) {
    for (int n = 1;; n += 4, u /= 10000) {
        if (u < 10) return n;
        if (u < 100) return n + 1;
        if (u < 1000) return n + 2;
        if (u < 10000) return n + 3;
    }
}

[[gnu::always_inline]] inline char* PutPair(char* at, std::uint32_t pair) {
    std::memcpy(at, &kDecimalPairs[2 * pair], 2);
    return at + 2;
}

// Each digit count its own short path, in 32 bits where the value fits: a
// table's values keep their count for long runs, so the branch is foreseen.
[[gnu::always_inline]] inline char* PutUnsigned(char* at, std::uint64_t u) {
    if (u < 100) {
        if (u < 10) {
            *at = static_cast<char>('0' + u);
            return at + 1;
        }
        return PutPair(at, static_cast<std::uint32_t>(u));
    }
    if (u < 100000) {
        const auto v = static_cast<std::uint32_t>(u);
        if (v < 1000) {
            *at = static_cast<char>('0' + v / 100);
            return PutPair(at + 1, v % 100);
        }
        if (v < 10000) return PutPair(PutPair(at, v / 100), v % 100);
        *at = static_cast<char>('0' + v / 10000);
        const std::uint32_t rest = v % 10000;
        return PutPair(PutPair(at + 1, rest / 100), rest % 100);
    }
    char* end = at + DecimalDigits(u);
    char* p = end;
    for (; u >= 100; u /= 100) {
        p -= 2;
        std::memcpy(p, &kDecimalPairs[2 * (u % 100)], 2);
    }
    if (u >= 10)
        std::memcpy(p - 2, &kDecimalPairs[2 * u], 2);
    else
        p[-1] = static_cast<char>('0' + u);
    return end;
}

// A fixed piece of a line, copied 16 bytes at once where it is no longer:
// what it writes past its end the next piece or value overwrites, and the
// buffer has 16 bytes to spare. Its text outlives it.
struct Piece {
    static constexpr std::size_t kWidth = 16;

    explicit Piece(std::string_view t) : text(t) {
        // An empty piece may have no text at all to copy from.
        if (!t.empty()) std::memcpy(head.data(), t.data(), std::min(kWidth, t.size()));
    }

    std::size_t size() const { return text.size(); }
    [[gnu::always_inline]] char* Put(char* at) const {
        if (text.size() <= kWidth)
            std::memcpy(at, head.data(), kWidth);
        else
            std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }

    std::array<char, kWidth> head{};  // the text's start, padded
    std::string_view text;
};

struct Layout {
    NumberStyle number;
    Piece prefix, separator, end, last_end, after_address;
    std::size_t per_line;
    std::size_t n;  // the table's samples
    int address_digits;
    std::uint64_t first_address;
    std::uint64_t mask;  // the element's bits
    // For C's literals: the element's width and least value.
    bool wide, is_signed;
    std::int64_t least;

    [[gnu::always_inline]] char* PutValue(char* at, std::int64_t value) const {
        if (number.c_literal) return PutCLiteral(at, value);
        return PutPlain(at, value);
    }

    // As PutCNumber writes it.
    char* PutCLiteral(char* at, std::int64_t value) const {
        if (value == least && value < -32767) {
            *at = '(';
            at = PutPlain(at + 1, value + 1);
            const std::string_view rest = wide ? "L - 1)" : " - 1)";
            std::memcpy(at, rest.data(), rest.size());
            return at + rest.size();
        }
        at = PutPlain(at, value);
        if (number.radix == Radix::Dec && (value > 32767 || value < -32767)) {
            const std::string_view suffix = !wide ? "u" : is_signed ? "L" : value > 65535 ? "UL" : "u";
            std::memcpy(at, suffix.data(), suffix.size());
            at += suffix.size();
        }
        return at;
    }

    [[gnu::always_inline]] char* PutPlain(char* at, std::int64_t value) const {
        if (number.pattern && value < 0) value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) & mask);
        if (value < 0) *at++ = '-';
        const std::uint64_t u = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        if (number.radix == Radix::Dec) return PutUnsigned(at, u);
        if (number.bare) return PutHex(at, u);
        switch (number.hex) {
        case HexStyle::ZeroX: std::memcpy(at, "0x", 2); return PutHex(at + 2, u);
        case HexStyle::Dollar: *at = '$'; return PutHex(at + 1, u);
        case HexStyle::SuffixH:
            // A leading letter would read as a name.
            if (((u >> (8 * number.bytes - 4)) & 0xF) > 9) *at++ = '0';
            at = PutHex(at, u);
            *at = 'h';
            return at + 1;
        }
        return at;
    }

    [[gnu::always_inline]] char* PutHex(char* at, std::uint64_t u) const {
        for (int b = number.bytes - 1; b >= 0; --b, at += 2)
            std::memcpy(at, &kHexPairs[2 * ((u >> (8 * b)) & 0xFF)], 2);
        return at;
    }

    // The most a value can take: a sign, "0x" or a leading 0, the digits
    // and an "h", or C's parentheses and suffix.
    std::size_t LongestValue() const {
        const std::size_t literal = number.c_literal ? std::string_view("(L - 1)").size() : 0;
        return 1 + 2 + static_cast<std::size_t>(std::max(DecimalDigits(mask), 2 * number.bytes)) + 1 + literal;
    }
    // What `values` values from a line's start may take at the most.
    std::size_t LongestText(std::size_t values) const {
        const std::size_t lines = (values + per_line - 1) / per_line;
        return lines * (prefix.size() + static_cast<std::size_t>(address_digits) + after_address.size() +
                        std::max(end.size(), last_end.size())) +
               values * (LongestValue() + separator.size()) + Piece::kWidth;
    }
};

// Formats samples first .. first + count - 1, from a line's start;
// `value` reads sample i as the part does.
template <class Value>
char* FormatLines(char* at, std::size_t first, std::size_t count, const Layout& shared, Value value) {
    // A copy of its own, which the bytes written cannot alias: else every
    // store would make the compiler read the layout again.
    const Layout layout = shared;
    for (std::size_t i = first, end = first + count; i < end;) {
        const std::size_t line_end = std::min(end, i + layout.per_line);
        at = layout.prefix.Put(at);
        if (layout.address_digits > 0) {
            const std::uint64_t address = layout.first_address + i;
            for (int k = layout.address_digits - 1; k >= 0; --k) *at++ = "0123456789ABCDEF"[(address >> (4 * k)) & 0xF];
            at = layout.after_address.Put(at);
        }
        at = layout.PutValue(at, value(i++));
        while (i < line_end) {
            at = layout.separator.Put(at);
            at = layout.PutValue(at, value(i++));
        }
        at = (line_end == layout.n ? layout.last_end : layout.end).Put(at);
    }
    return at;
}

// The part's reading of a sample chosen once, not each value. A 32-bit
// element is two slots, its low half first; a split takes a 16-bit one's
// bytes.
std::size_t Format(char* at, const std::int16_t* s, std::size_t first, std::size_t count, const Layout& layout,
                   const Part& part) {
    char* const start = at;
    const auto bits32 = [s](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(s[2 * i])) |
               static_cast<std::uint32_t>(static_cast<std::uint16_t>(s[2 * i + 1])) << 16;
    };
    switch (part.take) {
    case Part::Take::Low:
        at = FormatLines(at, first, count, layout,
                         [s](std::size_t i) { return static_cast<std::uint16_t>(s[i]) & 0xFF; });
        break;
    case Part::Take::High:
        at =
            FormatLines(at, first, count, layout, [s](std::size_t i) { return static_cast<std::uint16_t>(s[i]) >> 8; });
        break;
    case Part::Take::Element:
        switch (part.type) {
        case ElementType::S8:
            at = FormatLines(at, first, count, layout, [s](std::size_t i) { return static_cast<std::int8_t>(s[i]); });
            break;
        case ElementType::U8:
            at = FormatLines(at, first, count, layout, [s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); });
            break;
        case ElementType::S16: at = FormatLines(at, first, count, layout, [s](std::size_t i) { return s[i]; }); break;
        case ElementType::U16:
            at = FormatLines(at, first, count, layout, [s](std::size_t i) { return static_cast<std::uint16_t>(s[i]); });
            break;
        case ElementType::S32:
            at = FormatLines(at, first, count, layout,
                             [bits32](std::size_t i) { return static_cast<std::int32_t>(bits32(i)); });
            break;
        case ElementType::U32: at = FormatLines(at, first, count, layout, bits32); break;
        }
        break;
    }
    return static_cast<std::size_t>(at - start);
}

// A chunk's text in pieces no larger than the sink's block, so that what
// the sink is handed stays bounded however long the chunks.
void PutText(BufferedSink& out, const char* text, std::size_t size) {
    // The sink's block filled first, so that it hands on whole blocks.
    std::size_t at = std::min(size, out.Room());
    out.Put(std::string_view(text, at));
    for (; at < size; at += BufferedSink::kSize)
        out.Put(std::string_view(text + at, std::min(BufferedSink::kSize, size - at)));
}

// A chunk's number: the futex's own width, so that waiting on one wakes
// only its own waiters.
using Chunk = int;

// A buffer a chunk is formatted into, one of a ring: chunk c goes to buffer
// c % ring, once the writer is done with chunk c - ring. A cache line of its
// own, as its writer and its formatter take turns at it.
struct alignas(64) Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::atomic<Chunk> ready{-1};    // the chunk it holds, once formatted
    std::atomic<Chunk> free_for{0};  // the lowest chunk it may take
};

// The chunks from the second on, formatted by whoever takes each first and
// written by the caller in order.
class Chunks {
public:
    Chunks(const SineTable& table, const Part& part, const Layout& layout, std::size_t chunk_values, std::size_t ring)
        : slots_(table.values.data()),
          ready_(table.ready),
          n_(static_cast<std::size_t>(table.count())),
          part_(part),
          layout_(layout),
          size_(chunk_values),
          count_(static_cast<Chunk>((n_ + chunk_values - 1) / chunk_values)),
          ring_(ring) {
        const std::size_t capacity = layout.LongestText(chunk_values);
        for (std::size_t s = 0; s < ring; ++s) {
            ring_[s].bytes.reset(new char[capacity]);
            // Chunk 0 has been written already.
            ring_[s].free_for = s == 0 ? static_cast<Chunk>(ring) : static_cast<Chunk>(s);
        }
    }

    Chunk count() const { return count_; }

    // Takes the next chunk nobody has taken, if it is c.
    bool Claim(Chunk c) { return next_.compare_exchange_strong(c, c + 1); }

    // Waits until chunk c's values are final, of a table being computed:
    // false once it never will be.
    bool Ready(Chunk c) const {
        return !ready_ ||
               ready_->WaitFor(static_cast<std::int64_t>(std::min(n_, (static_cast<std::size_t>(c) + 1) * size_)));
    }

    void Format(Chunk c) {
        Slot& slot = SlotOf(c);
        const std::size_t first = static_cast<std::size_t>(c) * size_;
        slot.used = output::Format(slot.bytes.get(), slots_, first, std::min(size_, n_ - first), layout_, part_);
        slot.ready.store(c, std::memory_order_release);
        slot.ready.notify_all();
    }

    // Whether every chunk's values are final.
    bool Complete() const { return !ready_ || ready_->Final(static_cast<std::int64_t>(n_)); }

    // Formats chunks as they come until none is left or the writer stops;
    // started once the table is complete.
    void Work() {
        for (;;) {
            const Chunk c = next_.fetch_add(1);
            if (c >= count_) return;
            Slot& slot = SlotOf(c);
            for (Chunk f = slot.free_for.load(); f < c; f = slot.free_for.load()) slot.free_for.wait(f);
            if (stopped_) return;
            Format(c);
        }
    }

    // Writes chunk c once it is formatted, then hands its buffer on.
    void Write(Chunk c, BufferedSink& out) {
        Slot& slot = SlotOf(c);
        for (Chunk r = slot.ready.load(std::memory_order_acquire); r != c;
             r = slot.ready.load(std::memory_order_acquire))
            slot.ready.wait(r);
        PutText(out, slot.bytes.get(), slot.used);
        slot.free_for.store(static_cast<Chunk>(std::min<std::int64_t>(
            std::int64_t{c} + static_cast<std::int64_t>(ring_.size()), std::numeric_limits<Chunk>::max())));
        slot.free_for.notify_all();
    }

    // Lets every worker go: those waiting for a buffer wake and end.
    void Stop() {
        stopped_ = true;
        next_ = count_;
        for (Slot& slot : ring_) {
            slot.free_for = std::numeric_limits<Chunk>::max();
            slot.free_for.notify_all();
        }
    }

private:
    Slot& SlotOf(Chunk c) { return ring_[static_cast<std::size_t>(c) % ring_.size()]; }

    const std::int16_t* slots_;
    const Readiness* ready_;
    std::size_t n_;
    const Part& part_;
    const Layout& layout_;
    std::size_t size_;
    Chunk count_;
    std::vector<Slot> ring_;
    std::atomic<Chunk> next_{1};
    std::atomic<bool> stopped_{false};
};

// Chunks 1 on, on `threads` threads, the caller's among them.
void PutOnThreads(BufferedSink& out, const SineTable& table, const Part& part, const Layout& layout,
                  std::size_t chunk_values, unsigned threads) {
    // Two buffers a thread, so that none waits while the writer writes.
    Chunks chunks(table, part, layout, chunk_values, 2 * static_cast<std::size_t>(threads));
    // Declared before the guard, so that the guard lets waiting workers go
    // before they are joined, whatever the sink throws.
    std::vector<PlacedThread> workers;
    struct StopOnExit {
        Chunks& chunks;
        ~StopOnExit() { chunks.Stop(); }
    } guard{chunks};
    // While a table is computed its threads have the CPUs, and the caller
    // formats what they finish: the workers start once it is complete, so
    // that none waits for it, nor keeps the caller from stopping.
    bool started = false;
    const auto start = [&] {
        started = true;
        try {
            const std::vector<int> cpus = SpareCpus();
            for (unsigned t = 1; t < threads; ++t)
                workers.emplace_back(t - 1 < cpus.size() ? cpus[t - 1] : -1, [&chunks] { chunks.Work(); });
        } catch (const std::system_error&) {
            // Fewer threads to be had: the caller formats what they leave.
        }
    };
    for (Chunk c = 1; c < chunks.count(); ++c) {
        if (!started && chunks.Complete()) start();
        // A worker that took it formats it, as the caller would; where its
        // values never will be final, the writing ends here.
        if (!chunks.Ready(c)) throw TableAbandoned();
        if (chunks.Claim(c)) chunks.Format(c);
        chunks.Write(c, out);
    }
}

}  // namespace

void PutValueLines(BufferedSink& out, const SineTable& table, const Part& part, const NumberStyle& number,
                   const LineStyle& line, const Spread& spread) {
    const auto n = static_cast<std::size_t>(table.count());
    if (n == 0) return;
    const auto per_line = static_cast<std::size_t>(std::max(1, line.per_line));
    const Layout layout{number,
                        Piece(line.prefix),
                        Piece(line.separator),
                        Piece(line.end),
                        Piece(line.last_end.value_or(line.end)),
                        Piece(line.after_address),
                        per_line,
                        n,
                        line.address_digits,
                        line.first_address,
                        MaskOf(number.bytes),
                        BytesOf(part.type) == 4,
                        IsSigned(part.type),
                        RangeOf(part.type).min};
    const std::size_t chunk_values = std::min(n, std::max<std::size_t>(1, spread.chunk_values / per_line) * per_line);
    const std::size_t chunk_count = (n + chunk_values - 1) / chunk_values;

    // The first chunk on the caller's thread, timed: what the rest would
    // take says how many threads pay.
    std::unique_ptr<char[]> buffer(new char[layout.LongestText(chunk_values)]);
    if (table.ready) table.ready->Await(static_cast<std::int64_t>(chunk_values));
    const auto begin = std::chrono::steady_clock::now();
    std::size_t used = Format(buffer.get(), table.values.data(), 0, chunk_values, layout, part);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - begin;
    PutText(out, buffer.get(), used);
    if (chunk_count == 1) return;

    const std::size_t left = n - chunk_values;
    const auto most = static_cast<unsigned>(
        std::min<std::size_t>(spread.threads == 0 ? AvailableCpus() : spread.threads, chunk_count - 1));
    const unsigned threads = spread.count == ThreadCount::Exactly
                                 ? most
                                 : ThreadsFor(static_cast<std::int64_t>(left), took.count() / chunk_values, most);
    if (threads > 1) return PutOnThreads(out, table, part, layout, chunk_values, threads);
    for (std::size_t first = chunk_values; first < n; first += chunk_values) {
        if (table.ready) table.ready->Await(static_cast<std::int64_t>(std::min(n, first + chunk_values)));
        used = Format(buffer.get(), table.values.data(), first, std::min(chunk_values, n - first), layout, part);
        PutText(out, buffer.get(), used);
    }
}

}  // namespace kestravo::output
