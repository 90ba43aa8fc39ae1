#pragma once
// aPLib's compressed format (the raw stream) and its "safe" layout with the
// 24-byte header that the container uses.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace krk {

class EAplibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string AplibPack(const unsigned char* data, std::size_t size);
// Unpacks a raw stream; throws EAplibError when the stream reads past its
// end, refers to before the start of the output or would grow beyond
// maxLength bytes.
std::string AplibDepack(const unsigned char* data, std::size_t size, std::size_t maxLength);

// The safe layout: "AP32", header size, packed size, CRC-32 of the packed
// data, unpacked size, CRC-32 of the unpacked data, then the packed data.
std::string AplibPackSafe(const std::string& data);
// Throws EAplibError on a bad tag or header size, or when the header claims
// more data than there is; a CRC or size mismatch gives an empty result.
// An unpacked size beyond maxLength counts as a bad header.
std::string AplibDepackSafe(const std::string& data, std::size_t maxLength);

} // namespace krk
