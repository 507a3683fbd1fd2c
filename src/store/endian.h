/*
 * Works byte by byte with shifts, so neither the machine's byte order nor the pointer's alignment
 * matters: the bytes 01 02 load as the 16-bit value 0x0201.
 */
#pragma once
// Little-endian loads and stores of the file's integers.

#include <cstdint>
#include <type_traits>

namespace pv {

template <typename T>
T loadLE(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
void storeLE(std::uint8_t* p, T value) {
    auto v = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace pv
