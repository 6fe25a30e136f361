// The limit for the whole process: the initial formula's table of N samples
// computed on every core by the hand-written loop, made big-endian and
// written to FILE as durably as the tool writes it, as a careful program
// would without the tool: into a file of its own beside FILE, flushed, then
// renamed over FILE and the folder flushed, so that a crash leaves the old
// table or the new one. With SOFTEN, the sine page's initial table softened
// by it instead, with the evaluator's exponential.
//
//   kestravo_tight_table N FILE [SOFTEN]

#include <fcntl.h>
#include <libgen.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/tight.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const auto n = static_cast<std::int32_t>(std::atol(argv[1]));
    std::unique_ptr<std::int16_t[]> table(new std::int16_t[n]);
    const kestravo::bench::tight::Sine sine{3.141592653589L, 320.0L / 5, 30, 0, 0};
    const long double soften = argc == 4 ? std::strtold(argv[3], nullptr) : 0;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    kestravo::bench::tight::OnThreads(threads, n, [&](std::int32_t begin, std::int32_t end) {
        if (argc == 4)
            kestravo::bench::tight::SoftenedSineMode(sine, soften, begin, end, table.get());
        else
            kestravo::bench::tight::InitialFormula(begin, end, table.get());
        for (std::int32_t i = begin; i < end; ++i)
            table[i] = static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(table[i])));
    });
    const std::string file = argv[2], temporary = file + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    const char* p = reinterpret_cast<const char*>(table.get());
    std::size_t left = 2 * static_cast<std::size_t>(n);
    while (left > 0) {
        const ssize_t w = write(fd, p, left);
        if (w <= 0) return 1;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    // The tool makes its file and its name durable before it reports
    // success: so does this, the file and then its folder.
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), file.c_str()) != 0) return 1;
    const int dir = open(dirname(argv[2]), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 1;
    return 0;
}
