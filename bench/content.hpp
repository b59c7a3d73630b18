#pragma once
// Synthetic file contents for the benchmarks: fast to make, different for every seed.
#include <cstdint>
#include <cstring>
#include <string>

inline std::string content(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ull + 1;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(out.data() + i, &x, 8);
    }
    for (; i < size; ++i) out[i] = char(x >> (8 * (i % 8)));
    return out;
}
