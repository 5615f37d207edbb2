// SPDX-License-Identifier: GPL-3.0-or-later
// A short file that claims a huge picture must be refused before the picture
// is allocated. The largest single allocation of the process is watched.
#include "bmptestsupport.h"
#include "mbm/mbm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

void* operator new(std::size_t size)
{
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(BmpAllocation, ShortFileClaimingAHugePictureAllocatesNothingBig)
{
    for (const int bitCount : {1, 8, 24, 32}) {
        bmptest::BmpSpec spec;
        spec.width = 16384;
        spec.height = 16384;  // within the default limits: 1 GiB of decoded pixels
        spec.bitCount = static_cast<std::uint16_t>(bitCount);
        if (bitCount <= 8)
            spec.palette.assign(std::size_t{1} << bitCount, 0x00808080);
        spec.pixels.assign(16, 0);
        const auto bytes = bmptest::build(spec);

        largestAllocation = 0;
        const auto image = mbm::readBmp(bytes);
        EXPECT_EQ(image.failure.error, mbm::Error::BmpTruncated) << bitCount << " bits";
        EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20) << bitCount << " bits";
    }
}

}  // namespace
