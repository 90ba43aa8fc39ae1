#pragma once
// The match finder's memory shared by the packers: for every position the
// hash of its next three bytes chains the earlier positions with the same
// hash, nearest first, within a window of Window bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krk {

template <int HashBits, std::int64_t Window>
class THashChain {
    static_assert((Window & (Window - 1)) == 0, "the window is a power of two");

public:
    THashChain(const unsigned char* data, std::size_t size)
        : data_(data), size_(size), head_(std::size_t(1) << HashBits, -1), prev_(static_cast<std::size_t>(Window), -1)
    {
    }

    void Insert(std::size_t pos)
    {
        if (pos + 3 > size_)
            return;
        unsigned h = Hash(pos);
        prev_[pos & (Window - 1)] = head_[h];
        head_[h] = static_cast<std::int64_t>(pos);
    }

    // Calls visit(candidate) for the earlier positions that hash like pos,
    // nearest first, at most maxChain of them and none farther back than
    // maxDistance; visit returns false to stop.
    template <class Visit>
    void Candidates(std::size_t pos, int maxChain, std::int64_t maxDistance, Visit&& visit) const
    {
        if (pos + 3 > size_)
            return;
        std::int64_t cur = head_[Hash(pos)];
        const std::int64_t limit = static_cast<std::int64_t>(pos) - maxDistance;
        for (int chain = maxChain; cur >= 0 && cur >= limit && chain > 0; --chain) {
            if (!visit(static_cast<std::size_t>(cur)))
                return;
            std::int64_t next = prev_[cur & (Window - 1)];
            if (next >= cur)
                return;
            cur = next;
        }
    }

    const unsigned char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    unsigned Hash(std::size_t pos) const
    {
        std::uint32_t v = (std::uint32_t(data_[pos]) << 16) | (std::uint32_t(data_[pos + 1]) << 8) | data_[pos + 2];
        return (v * 2654435761u) >> (32 - HashBits);
    }

    const unsigned char* data_;
    std::size_t size_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> prev_;
};

} // namespace krk
