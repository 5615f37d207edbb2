// SPDX-License-Identifier: GPL-3.0-or-later
// BMP reader on arbitrary bytes. Whatever decodes must come back with the same
// colours after the unpacker's 24-bit writer; the alpha-plane reader must not crash.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mbm/mbm.h"

namespace {

// Tighter than the defaults so the fuzzer spends its time on structure, not on
// filling a gigabyte; the limit checks themselves stay in play.
constexpr mbm::Limits kLimits{1024, 1024, 1024, std::uint64_t{1} << 22};

void require(bool condition) {
    if (!condition) std::abort();
}

void checkRoundTrip(const mbm::Image& image) {
    require(image.argb.size() == static_cast<std::size_t>(image.width) * image.height);
    const std::vector<std::uint8_t> written = mbm::writeBmp24(image);
    const mbm::Result<mbm::Image> again = mbm::readBmp(written, kLimits);
    require(again.ok());
    require(again.value.width == image.width && again.value.height == image.height);
    for (std::size_t i = 0; i < image.argb.size(); ++i) {
        require((again.value.argb[i] & 0xFFFFFFu) == (image.argb[i] & 0xFFFFFFu));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const mbm::Result<mbm::Image> decoded = mbm::readBmp(bytes, kLimits);
    if (decoded.ok()) {
        checkRoundTrip(decoded.value);
    } else {
        require(!decoded.failure.message("fuzz.bmp").empty());
    }

    std::uint32_t width = 0, height = 0;
    const auto indices = mbm::readBmpIndices8(bytes, width, height, kLimits);
    if (indices.ok()) require(indices.value.size() == static_cast<std::size_t>(width) * height);
    return 0;
}
