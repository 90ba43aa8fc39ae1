#include "support/Gcrypt.h"

#include <gcrypt.h>

#include <mutex>

namespace krk {

void InitGcrypt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            // Nothing secret is kept in the library's memory: digests and the
            // archive scrambler need no locked pages.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

} // namespace krk
