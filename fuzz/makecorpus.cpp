// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus: small multi-bitmap files from our own encoder (every
// mode, raw and compressed, file store and ROM image) and small BMPs of every
// kind the reader takes. Run it again only to refresh the seeds:
//
//   fuzz_makecorpus fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mbm/mbm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps line-end bytes as they are, and truncation replaces an older seed of the same
// name whole.
void save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture with runs and noise, so every encoder takes both paths.
mbm::Image testImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    mbm::Image image{width, height, {}, 2835, 2835};
    std::uint32_t state = seed;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The left half of a row is one colour, with y added to its red, and the right half is
            // noise. At width 7 that is three equal pixels, then four noisy ones.
            const bool run = x < width / 2;
            const std::uint32_t rgb = run ? 0x3366CCu + (y << 16) : state >> 8;
            image.argb.push_back(0xFF000000u | (rgb & 0xFFFFFFu) | ((state & 0x80u) ? 0x80000000u : 0u));
        }
    }
    return image;
}

// A run past its buffer in the first bitmap and an offset outside the file
// for the second: the whole decode names the stream, the headers-only index
// the offset.
Bytes brokenStreamThenBadOffset() {
    mbm::Bitmap solid;
    solid.mode = mbm::Mode::Gray256;
    solid.width = 16;
    solid.height = 4;
    // 16 pixels of one byte by 4 rows make 64 equal bytes, which the encoder can store as a run.
    solid.data.assign(64, 0x33);
    const mbm::Bitmap both[] = {solid, solid};
    // Compression has to be on here, or byte 60 would be a pixel and not a control byte.
    Bytes file = mbm::encodeFileStore(both, true);
    // Writes v low byte first: 0x00FFFFFF becomes FF FF FF 00.
    auto overwrite = [&file](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The fixed index holds only while the encoder starts the first bitmap's stream at byte 60; a
    // change in the header layout has to be followed here.
    file[60] = 127;  // the first control byte: a run of 128 into 64 bytes
    // The trailer's position is stored low byte first at byte 16. Two bytes of it are enough
    // because this file is far smaller than 64 KiB.
    const std::size_t trailer = file[16] | std::size_t{file[17]} << 8;
    // The second bitmap's offset sits 8 bytes into the trailer. The new value, 16777215, lies well
    // past the end of the file.
    overwrite(trailer + 8, 0x00FFFFFF);
    return file;
}

void writeStores(const std::filesystem::path& folder) {
    const struct {
        mbm::Mode mode;
        const char* name;
    } modes[] = {
        {mbm::Mode::Gray2, "gray2"},     {mbm::Mode::Gray4, "gray4"},         {mbm::Mode::Gray16, "gray16"},
        {mbm::Mode::Gray256, "gray256"}, {mbm::Mode::Color16, "color16"},     {mbm::Mode::Color256, "color256"},
        {mbm::Mode::Color4K, "color4k"}, {mbm::Mode::Color64K, "color64k"},   {mbm::Mode::Color16M, "color16m"},
        {mbm::Mode::Color16MU, "color16mu"}, {mbm::Mode::Color16MA, "color16ma"},
    };
    std::vector<mbm::Bitmap> all;
    std::uint32_t seed = 1;
    for (const auto& m : modes) {
        // Seven pixels leave the last byte of a row partly used in the modes below 8 bits, and
        // three rows make an odd height. The seed moves on with each picture, so no two seeds
        // share their noise.
        const mbm::Bitmap odd = mbm::fromImage(testImage(7, 3, seed++), m.mode);
        const mbm::Bitmap even = mbm::fromImage(testImage(16, 2, seed++), m.mode);
        const std::vector<mbm::Bitmap> pair = {odd, even};
        // In the file stores the plain name is the compressed version and "_n" the raw one. The
        // ROM images below turn this round: plain is raw and "_s" is compressed.
        save(folder / (std::string(m.name) + ".mbm"), mbm::encodeFileStore(pair, true));
        save(folder / (std::string(m.name) + "_n.mbm"), mbm::encodeFileStore(pair, false));
        // Only the odd-sized picture of each mode goes on to the ROM images, which thus mix all
        // the listed modes in one file.
        all.push_back(odd);
    }
    save(folder / "mixed_rom.mbm", mbm::encodeRom(all, false));
    save(folder / "mixed_rom_s.mbm", mbm::encodeRom(all, true));
    // A store with no bitmaps at all, so the reader also starts from a count of zero.
    save(folder / "empty.mbm", mbm::encodeFileStore({}, true));
    save(folder / "broken_stream_then_bad_offset.mbm", brokenStreamThenBadOffset());
}

// A BMP assembled field by field, for the kinds our own writer never makes.
struct BmpSpec {
    // 12 selects the short core header in buildBmp; any other size starts with the 40-byte fields
    // and is padded with zeros up to this size.
    std::uint32_t headerSize = 40;
    std::int32_t width = 4;
    // A negative height marks rows stored top first; otherwise the bottom row comes first.
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks;    // for BI_BITFIELDS, after a 40-byte header
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    // Copied into the file as they stand, so the row padding to four bytes or the run-length codes
    // must already be in here.
    Bytes pixels;
};

// Low byte first, as BMP fields are stored; bits above the lowest 16 are dropped.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

Bytes buildBmp(const BmpSpec& s) {
    Bytes info;
    // The core header has 16-bit sizes and no place for compression, masks or a colour count, so
    // those fields of the spec do not reach the file as header fields.
    if (s.headerSize == 12) {
        put32(info, 12);
        put16(info, static_cast<std::uint32_t>(s.width));
        put16(info, static_cast<std::uint32_t>(s.height));
        put16(info, 1);
        put16(info, s.bits);
    } else {
        put32(info, s.headerSize);
        put32(info, static_cast<std::uint32_t>(s.width));
        put32(info, static_cast<std::uint32_t>(s.height));
        put16(info, 1);
        put16(info, s.bits);
        put32(info, s.compression);
        put32(info, static_cast<std::uint32_t>(s.pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, static_cast<std::uint32_t>(s.palette.size()));
        put32(info, 0);
        // Masks sit at byte 40 both inside a V2+ header and after a plain info header.
        for (std::uint32_t m : s.masks) put32(info, m);
        while (info.size() < s.headerSize) info.push_back(0);
    }
    Bytes palette;
    for (std::uint32_t c : s.palette) {
        palette.push_back(static_cast<std::uint8_t>(c));
        palette.push_back(static_cast<std::uint8_t>(c >> 8));
        palette.push_back(static_cast<std::uint8_t>(c >> 16));
        // Palette entries are blue, green, red, and a zero fourth byte except after a core header,
        // where they take three bytes.
        if (s.headerSize != 12) palette.push_back(0);
    }
    Bytes file = {'B', 'M'};
    // 14 is the length of the file header. For the 5-6-5 case the pixels start at 14 + 52 + 0 =
    // 66, and with 8 bytes of them the file size below is 74.
    const auto offset = static_cast<std::uint32_t>(14 + info.size() + palette.size());
    put32(file, offset + static_cast<std::uint32_t>(s.pixels.size()));
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

void writeBmps(const std::filesystem::path& folder) {
    // Five pixels make 15 bytes, so each row needs a padding byte; eight make 24 and need none.
    save(folder / "written24_odd.bmp", mbm::writeBmp24(testImage(5, 3, 7)));
    save(folder / "written24_even.bmp", mbm::writeBmp24(testImage(8, 2, 8)));
    save(folder / "alpha8.bmp", mbm::writeAlphaBmp8(testImage(6, 2, 9)));

    const std::vector<std::uint32_t> grey2 = {0x000000, 0xFFFFFF};
    const std::vector<std::uint32_t> colours16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                  0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<std::uint32_t> ramp256;
    // Red equals the index, so all 256 colours differ and a wrongly read index shows. Index 40
    // gives red 40, green 215 and blue 280 & 255 = 24.
    for (std::uint32_t i = 0; i < 256; ++i) ramp256.push_back(i << 16 | (255 - i) << 8 | (i * 7 & 0xFF));

    // Sizes are chosen so rows need padding or codes end awkwardly: nine 1-bit pixels take two
    // bytes of a four-byte row. The core case has only 16 palette entries, which shows in nothing
    // but its pixel offset, 14 + 12 + 48 = 74. In rle8_delta the code 0, 2, 2, 1 jumps two pixels
    // across and one row on, leaving pixels that no code sets.
    const struct {
        const char* name;
        BmpSpec spec;
    } cases[] = {
        {"pal1.bmp", {40, 9, 2, 1, 0, {}, grey2, {0xA5, 0x80, 0, 0, 0x5A, 0x00, 0, 0}}},
        {"pal4.bmp", {40, 5, 2, 4, 0, {}, colours16, {0x01, 0x23, 0x40, 0, 0xFE, 0xDC, 0xB0, 0}}},
        {"pal8.bmp", {40, 3, 2, 8, 0, {}, ramp256, {1, 2, 3, 0, 250, 251, 252, 0}}},
        {"pal8_topdown.bmp", {40, 3, -2, 8, 0, {}, ramp256, {9, 8, 7, 0, 6, 5, 4, 0}}},
        {"pal8_core.bmp", {12, 3, 2, 8, 0, {}, std::vector<std::uint32_t>(ramp256.begin(), ramp256.begin() + 16), {1, 2, 3, 0, 4, 5, 6, 0}}},
        {"rle8.bmp", {40, 6, 2, 8, 1, {}, ramp256, {3, 10, 0, 3, 1, 2, 3, 0, 0, 0, 6, 20, 0, 1}}},
        {"rle8_delta.bmp", {40, 6, 3, 8, 1, {}, ramp256, {2, 10, 0, 2, 2, 1, 2, 30, 0, 0, 6, 40, 0, 1}}},
        {"rle4.bmp", {40, 7, 2, 4, 2, {}, colours16, {7, 0x12, 0, 0, 0, 5, 0x34, 0x50, 0, 0, 0, 1}}},
        {"rgb555.bmp", {40, 3, 2, 16, 0, {}, {}, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0, 0, 0xFF, 0x7F, 0, 0, 0x10, 0x42, 0, 0}}},
        {"rgb565_bitfields.bmp", {40, 2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0xFF, 0xFF}}},
        {"rgb32.bmp", {40, 2, 2, 32, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}}},
        {"argb32_v5.bmp", {124, 2, 1, 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, {1, 2, 3, 128, 4, 5, 6, 255}}},
        {"rgb24_v4.bmp", {108, 2, 2, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}}},
    };
    for (const auto& c : cases) save(folder / c.name, buildBmp(c.spec));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_makecorpus CORPUS_FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // The folders must exist before the first save, since an output stream does not create them.
    std::filesystem::create_directories(root / "mbm");
    std::filesystem::create_directories(root / "bmp");
    writeStores(root / "mbm");
    writeBmps(root / "bmp");
    return 0;
}
