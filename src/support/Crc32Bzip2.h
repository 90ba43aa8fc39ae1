#pragma once
// CRC-32/BZIP2: polynomial 04C11DB7 processed most significant bit first,
// initial value FFFFFFFF, final complement. Window names are made from it.

#include <cstdint>
#include <string_view>

namespace krk {

std::uint32_t Crc32Bzip2(std::string_view bytes);

} // namespace krk
