#include "support/Scrambler.h"
#include "support/Gcrypt.h"

#include <gcrypt.h>

#include <cstdint>
#include <mutex>

namespace krk {

namespace {

// A prepared key, or none when the key is refused. The library takes up to
// 72 key bytes and cycles them just like the published schedule does, so
// handing it the key repeated to 72 bytes gives the schedule of a key of
// any length; its weak-key refusal is exactly the equal-entries rule.
class TCipher {
public:
    explicit TCipher(const std::string& key)
    {
        std::size_t n = key.size() % 256;
        if (n == 0)
            return;
        InitGcrypt();
        unsigned char schedule[72];
        for (std::size_t j = 0; j < sizeof schedule; ++j)
            schedule[j] = static_cast<unsigned char>(key[j % n]);
        if (gcry_cipher_open(&handle_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0) != 0) {
            handle_ = nullptr;
            return;
        }
        if (gcry_cipher_setkey(handle_, schedule, sizeof schedule) != 0) {
            gcry_cipher_close(handle_);
            handle_ = nullptr;
        }
    }
    ~TCipher()
    {
        if (handle_)
            gcry_cipher_close(handle_);
    }
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    bool Accepted() const { return handle_ != nullptr; }

    // Works on whole blocks only; the library wants big-endian halves.
    void Run(unsigned char* data, std::size_t length, bool encrypt)
    {
        SwapHalves(data, length);
        gcry_error_t rc = encrypt ? gcry_cipher_encrypt(handle_, data, length, nullptr, 0)
                                  : gcry_cipher_decrypt(handle_, data, length, nullptr, 0);
        SwapHalves(data, length);
        if (rc != 0)
            throw EUnscrambleError();
    }

private:
    static void SwapHalves(unsigned char* data, std::size_t length)
    {
        for (std::size_t i = 0; i + 4 <= length; i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }

    gcry_cipher_hd_t handle_ = nullptr;
};

} // namespace

bool ScrambleKeyAccepted(const std::string& key)
{
    return TCipher(key).Accepted();
}

void ScrambleBytes(std::string& data, const std::string& key)
{
    if (data.empty())
        return;
    TCipher cipher(key);
    if (!cipher.Accepted())
        return;
    std::size_t k = 8 - (data.size() + 1) % 8;
    data.append(k, '\x01');
    data.push_back(static_cast<char>(k));
    cipher.Run(reinterpret_cast<unsigned char*>(data.data()), data.size(), true);
}

void UnscrambleBytes(std::string& data, const std::string& key)
{
    if (data.empty())
        return;
    TCipher cipher(key);
    if (!cipher.Accepted())
        return;
    cipher.Run(reinterpret_cast<unsigned char*>(data.data()), data.size() / 8 * 8, false);
    std::size_t k = static_cast<unsigned char>(data.back());
    if (k + 1 > data.size())
        throw EUnscrambleError();
    data.resize(data.size() - k - 1);
}

} // namespace krk
