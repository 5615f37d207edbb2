// SPDX-License-Identifier: GPL-3.0-or-later
// zlib streams that must give back exactly the length the package records.
#include "sis/internal.h"

#include <zlib.h>

#include <array>

namespace sis::detail {

namespace {

// Deflate cannot do better than about 1032 : 1; a recorded length beyond
// that is refused before anything is allocated for it.
constexpr std::uint64_t maxDeflateRatio = 1032;
constexpr std::uint64_t streamOverhead = 64;

Result<std::vector<std::uint8_t>> streamError(std::string detail)
{
    Result<std::vector<std::uint8_t>> result;
    result.failure = {Error::BadStream, {}, std::move(detail)};
    return result;
}

class Inflater {
public:
    explicit Inflater(std::span<const std::uint8_t> stream)
    {
        ready_ = inflateInit(&z_) == Z_OK;
        // zlib reads through a non-const pointer but never writes through it.
        z_.next_in = const_cast<Bytef*>(stream.data());
        z_.avail_in = static_cast<uInt>(stream.size());
    }
    ~Inflater()
    {
        if (ready_)
            inflateEnd(&z_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }

    // Inflates into `out`; returns zlib's status and the bytes written.
    int into(std::uint8_t* out, std::size_t size, std::size_t& written)
    {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(size);
        const int status = inflate(&z_, Z_FINISH);
        written = size - z_.avail_out;
        return status;
    }

    std::string reason() const { return z_.msg ? z_.msg : "stream ends early"; }

private:
    z_stream z_{};
    bool ready_ = false;
};

}  // namespace

bool looksLikeZlib(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 && (bytes[0] * 256 + bytes[1]) % 31 == 0;
}

Result<std::vector<std::uint8_t>> inflateExactly(std::span<const std::uint8_t> stream, std::uint32_t expected)
{
    if (expected > stream.size() * maxDeflateRatio + streamOverhead)
        return streamError(std::to_string(stream.size()) + " compressed bytes cannot give the " + std::to_string(expected)
                           + " recorded");
    Inflater inflater(stream);
    if (!inflater.ready())
        return streamError("zlib could not start");
    Result<std::vector<std::uint8_t>> result;
    result.value.resize(expected);
    std::size_t written = 0;
    int status = expected == 0 ? Z_OK : inflater.into(result.value.data(), expected, written);
    if (status != Z_STREAM_END && written == expected) {
        // The buffer is full: one byte more tells a longer stream from one
        // that ends exactly here.
        std::array<std::uint8_t, 1> spare{};
        std::size_t extra = 0;
        status = inflater.into(spare.data(), spare.size(), extra);
        if (extra > 0)
            return streamError("inflates to more than the " + std::to_string(expected) + " bytes recorded");
    }
    if (status == Z_STREAM_END && written == expected)
        return result;
    if (status == Z_STREAM_END)
        return streamError("inflates to " + std::to_string(written) + " bytes, " + std::to_string(expected)
                           + " recorded");
    return streamError("corrupt zlib stream after " + std::to_string(written) + " of " + std::to_string(expected)
                       + " bytes: " + inflater.reason());
}

}  // namespace sis::detail
