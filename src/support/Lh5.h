#pragma once
// The -lh5- method of the LHA archiver: LZSS over an 8 KiB window with
// static Huffman tables per block. Raw streams only, without the length
// that the container puts in front.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace krk {

class ELh5Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Lh5Encode(const unsigned char* data, std::size_t size);
inline std::string Lh5Encode(const std::string& data)
{
    return Lh5Encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// Produces exactly outLength bytes. A bad code table throws ELh5Error, and
// so does a stream that needs bits past the end of the data (they read as
// zero while decoding, but such output is not what was stored). A
// reference to before the start of the output reads the spaces the LHA
// window starts out with.
std::string Lh5Decode(const unsigned char* data, std::size_t size, std::size_t outLength);

} // namespace krk
