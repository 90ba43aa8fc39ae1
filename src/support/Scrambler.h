#pragma once
// The container's scrambler: Blowfish in ECB mode with the halves of each
// block read as little-endian numbers, the key schedule redone per call.

#include <string>

namespace krk {

// Pads and encrypts data in place. An empty buffer or a refused key leaves
// the data as it is.
void ScrambleBytes(std::string& data, const std::string& key);
// Decrypts the whole blocks in place and drops the padding. Throws
// EUnscrambleError when the padding count does not fit the data.
void UnscrambleBytes(std::string& data, const std::string& key);

// True when the key can scramble: its length is not a multiple of 256 and
// its schedule gives no S-box with two equal entries.
bool ScrambleKeyAccepted(const std::string& key);

class EUnscrambleError : public std::exception {
public:
    const char* what() const noexcept override { return "Bad scrambled data"; }
};

} // namespace krk
