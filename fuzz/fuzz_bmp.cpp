// SPDX-License-Identifier: GPL-3.0-or-later
// BMP reader on arbitrary bytes. Whatever decodes must come back with the same
// colours after the unpacker's 24-bit writer; packing row by row must give
// the bitmap packing the picture gives (it reads 24-bit rows in place, four
// bytes at a time); the alpha-plane reader must not crash.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "mbm/mbm.h"
#include "mbm/rows.h"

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

    for (const mbm::Mode mode : {mbm::Mode::Gray2, mbm::Mode::Color256, mbm::Mode::Color64K, mbm::Mode::Color16M}) {
        const mbm::Result<mbm::Bitmap> packed = mbm::packBmp(bytes, mode, nullptr, kLimits);
        require(packed.ok() == decoded.ok());
        if (decoded.ok()) require(packed.value.data == mbm::fromImage(decoded.value, mode).data);
    }

    std::uint32_t width = 0, height = 0;
    const auto indices = mbm::readBmpIndices8(bytes, width, height, kLimits);
    if (indices.ok()) require(indices.value.size() == static_cast<std::size_t>(width) * height);
    return 0;
}
