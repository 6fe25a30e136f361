#pragma once

// Where a writer puts its bytes: a sink takes them piece by piece, so a file
// of any size costs a piece and not the file.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestravo {

class ByteSink {
public:
    virtual void Write(std::string_view bytes) = 0;
    // Whether what it was given is thrown away when the producer fails, so
    // that a producer may begin before its contents are all known: a
    // temporary file that the save removes. Not a file written in place, a
    // pipe, or a count.
    virtual bool Discardable() const { return false; }

protected:
    ~ByteSink() = default;
};

// Gathers everything written, for text that goes elsewhere than a file (the
// clipboard).
class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Only counts what is written: the size a producer's bytes come to.
class CountingSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { size += bytes.size(); }
    std::uint64_t size = 0;
};

// Writes a file's whole contents into the sink; it writes the same bytes
// each time it is called, so a writer may run it twice (first only to count).
using Producer = std::function<void(ByteSink&)>;

// Small pieces gathered into one fixed block and handed on whenever it
// fills; a piece as large as the block goes on as it is.
class BufferedSink final : public ByteSink {
public:
    static constexpr std::size_t kSize = 64 * 1024;

    explicit BufferedSink(ByteSink& sink) : sink_(sink), block_(new char[kSize]) {}
    BufferedSink(const BufferedSink&) = delete;
    BufferedSink& operator=(const BufferedSink&) = delete;

    void Write(std::string_view bytes) override { Put(bytes); }
    bool Discardable() const override { return sink_.Discardable(); }
    void Put(std::string_view text) {
        if (text.size() > kSize - used_) Flush();
        if (text.size() >= kSize) {
            sink_.Write(text);
            return;
        }
        std::memcpy(block_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) {
        if (used_ == kSize) Flush();
        block_[used_++] = c;
    }
    void PutDecimal(std::int64_t value) {
        constexpr std::size_t kLongest = 20;  // "-9223372036854775808"
        if (kSize - used_ < kLongest) Flush();
        char* at = block_.get() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(at, at + kLongest, value).ptr - at);
    }
    // What the block holds yet before it is handed on.
    std::size_t Room() const { return kSize - used_; }
    // Whatever is gathered goes to the sink; the writer calls it at its end.
    void Flush() {
        if (used_ == 0) return;
        sink_.Write(std::string_view(block_.get(), used_));
        used_ = 0;
    }

private:
    ByteSink& sink_;
    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
};

}  // namespace kestravo
