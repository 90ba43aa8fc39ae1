// The container loader on arbitrary files. The first byte picks the method
// letter and the hide byte so that every expander gets its share; the rest
// is the payload. A file that loads must save and load again to the same
// entries.

#include "support/OVStreams.h"
#include "support/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Compressed data may unfold a thousandfold and more; keep each run small.
    krk::SetMaxExpandedSize(std::size_t(1) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char kMethods[] = "NLZBA?";
    std::string file;
    file.push_back(kMethods[data[0] % 6]);
    file.push_back((data[0] / 6) % 2 ? '*' : ' ');
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    krk::TOVStreams c;
    c.Range = "Tajne";
    krk::TMemoryStream in(file);
    try {
        c.LoadFromStream(in);
    } catch (const krk::ECorruptFile&) {
        return 0;
    } catch (const krk::EReadError&) {
        return 0;
    }

    krk::TMemoryStream out;
    c.SaveToStream(out);
    krk::TOVStreams again;
    again.Range = "Tajne";
    again.LoadFromStream(out);
    if (again.StreamNames() != c.StreamNames())
        std::abort();
    for (const auto& name : c.StreamNames()) {
        krk::TMemoryStream a, b;
        c.GetStream(name, &a);
        again.GetStream(name, &b);
        if (a.Data() != b.Data())
            std::abort();
    }
    return 0;
}
