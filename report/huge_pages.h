#pragma once

// The report's large buffers (a table's values, its transform) are touched
// once each, whole: in 4 KiB pages every one costs a fault, which on a
// virtual machine takes longer than the work done on it.

#include <cstddef>
#include <vector>

namespace kestravo::report {

// Asks that the whole 2 MiB pages within `bytes` at `data`, not yet
// touched, be huge pages where the system offers them; nothing otherwise.
void AdviseHugePages(void* data, std::size_t bytes);

// n values in a vector advised huge pages before they are written.
template <class T>
std::vector<T> LargeVector(std::size_t n, const T& value = T()) {
    std::vector<T> v;
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(T));
    v.resize(n, value);
    return v;
}

}  // namespace kestravo::report
