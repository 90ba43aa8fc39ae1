/*
 * Computes CRC-32/BZIP2 one byte at a time from a 256-entry table built at compile time. Entry i
 * is the remainder left after placing byte i in the top eight bits and shifting it through eight
 * steps of the polynomial.
 */
#include "support/Crc32Bzip2.h"

#include <array>

namespace krk {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        table[i] = c;
    }
    return table;
}

constexpr auto table = MakeTable();

} // namespace

std::uint32_t Crc32Bzip2(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFFu];
    return ~crc;
}

} // namespace krk
