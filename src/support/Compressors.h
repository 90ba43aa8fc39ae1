#pragma once
// The container's compressors and scrambler, one pair of routines per
// method. Each reads its source from the start and writes its destination
// from the start; the destination's position is left at 0.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace krk {

class TMemoryStream;

enum class TOVCompressPower { cpNone, cpMinimum, cpMedium, cpMaximum };

// Any failure of an expander (bad data, data that would grow beyond
// MaxExpandedSize()).
class EExpandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest container an expander produces. Compressed formats can
// announce or unfold to any size; a hostile file must not make the
// program allocate without bound. 512 MiB unless set otherwise.
std::size_t MaxExpandedSize();
void SetMaxExpandedSize(std::size_t size);

void LhaCompress(TMemoryStream& source, TMemoryStream& dest);
void LhaExpand(TMemoryStream& source, TMemoryStream& dest);
void ZlibCompress(TMemoryStream& source, TMemoryStream& dest, TOVCompressPower power);
void ZlibExpand(TMemoryStream& source, TMemoryStream& dest);
void BZipCompress(TMemoryStream& source, TMemoryStream& dest, TOVCompressPower power);
void BZipExpand(TMemoryStream& source, TMemoryStream& dest);
void AplibCompress(TMemoryStream& source, TMemoryStream& dest);
void AplibExpand(TMemoryStream& source, TMemoryStream& dest);
void ScrambleStream(TMemoryStream& stream, const std::string& key);
void UnscrambleStream(TMemoryStream& stream, const std::string& key);

} // namespace krk
