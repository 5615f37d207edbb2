// SPDX-License-Identifier: GPL-3.0-or-later
// Every multi-bitmap file the reference converter made for the vectors
// folder: rebuilt from its command (inputs -> fromImage -> encode) byte for
// byte, decoded back to the header fields the README lists, and unpacked to
// the pixels and the very BMP bytes of the converter's own unpack.
#include "testsupport.h"

#include <map>
#include <sstream>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Replays the commands listed in the vectors folder's README.md against the codec. mbmRows turns
// the table into rows, and buildFrom carries out a row's command, gathering bitmaps and flags in a
// Build. The first test encodes that Build, compares it with the stored file, then decodes the
// stored file and checks its headers and unpacked pictures. The second needs no inputs: it decodes
// each stored file and encodes the result again. An ASSERT inside a void helper ends only that
// helper, so the calling test carries on after the failure is recorded.
struct VectorRow {
    std::string file;      // relative to vectors/
    std::string command;   // without the leading "bmconv "
    std::string content;   // "store: 176x44 16bpp col1 comp3; ..." or "ROM: ..."
};

// Starts past the opening bar and stores a cell when its closing bar is met, so text after the
// last bar is dropped. "| `a` | b |" gives "a" and "b".
std::vector<std::string> splitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    for (std::string& c : cells) {
        const auto first = c.find_first_not_of(" `");
        const auto last = c.find_last_not_of(" `");
        // A blank cell has no first character to find, and substr would throw on npos.
        c = first == std::string::npos ? std::string() : c.substr(first, last - first + 1);
    }
    return cells;
}

// A README that can't be opened gives no rows rather than an error; the row count check in the
// first test catches that.
std::vector<VectorRow> mbmRows(const fs::path& vectors)
{
    std::ifstream readme(vectors / "README.md");
    std::vector<VectorRow> rows;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::vector<std::string> cells = splitCells(line);
        // The cell count is tested first because cells[3] is read below. Table rows about other
        // kinds of file are passed over.
        if (cells.size() < 4 || !cells[0].ends_with(".mbm") || cells[1].rfind("bmconv ", 0) != 0)
            continue;
        rows.push_back({cells[0], cells[1].substr(7), cells[3]});
    }
    return rows;
}

// Splits at any white space, line ends included; quotes have no special meaning.
std::vector<std::string> tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string token; in >> token;)
        out.push_back(token);
    return out;
}

// Comments run from "//" to the end of the line.
std::vector<std::string> commandFileTokens(const fs::path& path)
{
    std::ifstream in(path);
    std::string text;
    // Without a comment find gives npos and substr keeps the whole line. The newline stops the
    // last word of one line from joining the first of the next.
    for (std::string line; std::getline(in, line);)
        text += line.substr(0, line.find("//")) + "\n";
    return tokens(text);
}

// Cuts the option off the front of rest, leaving the file name: "c16a.bmp" gives Color64K and
// leaves "a.bmp". Without a match rest is untouched.
std::optional<mbm::Mode> modeOption(std::string& rest)
{
    // The first match wins, so c32a must stand before c32, which is a prefix of it.
    static const std::vector<std::pair<std::string, mbm::Mode>> options = {
        {"c32a", mbm::Mode::Color16MA}, {"c32", mbm::Mode::Color16MU}, {"c24", mbm::Mode::Color16M},
        {"c16", mbm::Mode::Color64K},  {"c12", mbm::Mode::Color4K},   {"c8", mbm::Mode::Color256},
        {"c4", mbm::Mode::Color16},    {"1", mbm::Mode::Gray2},       {"2", mbm::Mode::Gray4},
        {"4", mbm::Mode::Gray16},      {"8", mbm::Mode::Gray256},
    };
    for (const auto& [option, mode] : options) {
        if (rest.rfind(option, 0) == 0) {
            rest = rest.substr(option.size());
            return mode;
        }
    }
    return std::nullopt;
}

// The alpha plane's raw bytes are palette indices of a grey palette, so the
// blue channel of the colour read back is the index itself.
void attachAlpha(mbm::Image& image, const fs::path& source)
{
    // The plane lies beside its picture: "x.bmp" is paired with "x-alpha.bmp".
    fs::path alphaPath = source;
    alphaPath.replace_filename(source.stem().string() + "-alpha" + source.extension().string());
    const std::optional<mbm::Image> plane = readPlainBmp(alphaPath);
    ASSERT_TRUE(plane && plane->width == image.width && plane->height == image.height) << alphaPath;
    for (std::size_t i = 0; i < image.argb.size(); ++i)
        image.argb[i] = (image.argb[i] & 0x00FFFFFF) | (plane->argb[i] & 0xFF) << 24;
}

// The defaults describe a command without options: a compressed file store. Bitmaps are kept in
// command order, which the encoded file must follow.
struct Build {
    bool rom = false;
    bool compress = true;
    std::vector<mbm::Bitmap> bitmaps;
};

// Takes args by value because a lone argument is replaced by the words of the command file it
// names.
void buildFrom(const fs::path& vectors, std::vector<std::string> args, Build& build)
{
    if (args.size() == 1)
        args = commandFileTokens(vectors / args[0]);
    std::size_t i = 0;
    // Options come before the output name. Each sets its flags outright, so the last one wins: -r
    // after -s leaves a ROM image uncompressed.
    for (; i < args.size() && args[i][0] == '-'; ++i) {
        const char option = args[i][1];
        if (option == 'n')
            build.compress = false;
        else if (option == 'r')
            build.rom = true, build.compress = false;
        else if (option == 's')
            build.rom = true, build.compress = true;
    }
    ASSERT_LT(i, args.size()) << "no output name";
    // The step before the loop passes over the output name, which isn't needed since the caller
    // compares with the row's own file. The first character of each remaining argument is dropped,
    // then the mode and path are read.
    for (++i; i < args.size(); ++i) {
        std::string rest = args[i].substr(1);
        // An m argument names an existing multi-bitmap file and adds all its bitmaps as decoded,
        // with no mode of its own.
        if (rest[0] == 'm') {
            auto existing = mbm::decodeStore(slurp(vectors / rest.substr(1)));
            ASSERT_TRUE(existing.ok());
            for (auto& bitmap : existing.value.bitmaps)
                build.bitmaps.push_back(std::move(bitmap));
            continue;
        }
        const std::optional<mbm::Mode> mode = modeOption(rest);
        ASSERT_TRUE(mode) << args[i];
        std::optional<mbm::Image> image = readPlainBmp(vectors / rest);
        ASSERT_TRUE(image) << rest;
        // Must come before fromImage: readPlainBmp makes all pixels opaque, so the real alpha has
        // to be put in first.
        if (*mode == mbm::Mode::Color16MA)
            attachAlpha(*image, vectors / rest);
        build.bitmaps.push_back(mbm::fromImage(*image, *mode));
    }
}

// Writes the headers in the README's own wording so the two can be compared as text. Compression
// is taken from records[k], which runs parallel to bitmaps[k].
std::string describeHeaders(const mbm::Store& store)
{
    std::string text = store.kind == mbm::StoreKind::Rom ? "ROM: " : "store: ";
    for (std::size_t k = 0; k < store.bitmaps.size(); ++k) {
        const mbm::Bitmap& b = store.bitmaps[k];
        const mbm::ModeInfo info = mbm::modeInfo(b.mode);
        if (k > 0)
            text += "; ";
        text += std::to_string(b.width) + "x" + std::to_string(b.height) + " " + std::to_string(info.bpp) + "bpp col"
            + std::to_string(info.colourFlag) + " comp" + std::to_string(int(store.records[k].compression));
    }
    return text;
}

// The unpack of file F is unpacked/F.bmp for single files, multi/F_uK.bmp otherwise.
std::vector<fs::path> unpackedFiles(const fs::path& vectors, const VectorRow& row, std::size_t count)
{
    const std::string stem = fs::path(row.file).stem().string();
    if (row.file.rfind("mbm/", 0) == 0)
        return {vectors / "unpacked" / (stem + ".bmp")};
    std::vector<fs::path> files;
    // The caller pairs files with bitmaps by position, so the list lines up only while no file is
    // missing before one that exists.
    for (std::size_t k = 1; k <= count; ++k) {
        const fs::path file = vectors / "multi" / (stem + "_u" + std::to_string(k) + ".bmp");
        if (fs::exists(file))  // copies of mixed.mbm were not unpacked again
            files.push_back(file);
    }
    return files;
}

// The sizes are asserted first so that both pixel arrays can share one index. Differences are
// counted to give one failure instead of one per pixel.
void expectSamePixels(const mbm::Image& decoded, const mbm::Image& expected, bool compareAlpha)
{
    ASSERT_EQ(decoded.width, expected.width);
    ASSERT_EQ(decoded.height, expected.height);
    const std::uint32_t mask = compareAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    std::size_t differences = 0;
    for (std::size_t i = 0; i < decoded.argb.size(); ++i)
        differences += (decoded.argb[i] & mask) != (expected.argb[i] & mask);
    EXPECT_EQ(differences, 0u);
}

TEST(Vectors, EveryConverterOutputIsRebuiltDecodedAndUnpackedExactly)
{
    const fs::path vectors = testdata::vectors();
    const std::vector<VectorRow> rows = mbmRows(vectors);
    // Without this an unread table would pass with nothing compared.
    ASSERT_GT(rows.size(), 100u) << "README table not found";
    std::size_t unpacksCompared = 0;
    for (const VectorRow& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<std::uint8_t> expected = slurp(vectors / row.file);

        Build build;
        buildFrom(vectors, tokens(row.command), build);
        const std::vector<std::uint8_t> rebuilt =
            build.rom ? mbm::encodeRom(build.bitmaps, build.compress) : mbm::encodeFileStore(build.bitmaps, build.compress);
        EXPECT_TRUE(rebuilt == expected) << "rebuilt " << rebuilt.size() << " bytes, expected " << expected.size();

        // Decodes the stored file, not the rebuilt one, so the decoder is tested apart from the
        // encoder's result.
        const mbm::Result<mbm::Store> decoded = mbm::decodeStore(expected);
        ASSERT_TRUE(decoded.ok()) << decoded.failure.message(row.file);
        const std::string headers = describeHeaders(decoded.value);
        if (row.content.rfind("store:", 0) == 0 || row.content.rfind("ROM:", 0) == 0) {
            // Only the leading part is compared; whatever the README cell says after the headers
            // is ignored.
            EXPECT_EQ(row.content.substr(0, headers.size()), headers);
        }

        const std::vector<fs::path> unpacked = unpackedFiles(vectors, row, decoded.value.bitmaps.size());
        for (std::size_t k = 0; k < unpacked.size() && k < decoded.value.bitmaps.size(); ++k) {
            SCOPED_TRACE(unpacked[k].filename().string());
            const std::optional<mbm::Image> reference = readPlainBmp(unpacked[k]);
            ASSERT_TRUE(reference);
            const mbm::Image image = mbm::toImage(decoded.value.bitmaps[k]);
            ++unpacksCompared;
            // Alpha is left out because a 24-bit BMP has none and reads back as opaque; the alpha
            // plane is compared further down.
            expectSamePixels(image, *reference, false);
            EXPECT_TRUE(mbm::writeBmp24(image) == slurp(unpacked[k])) << "unpacked BMP bytes differ";
            if (decoded.value.bitmaps[k].mode == mbm::Mode::Color16MA) {
                fs::path alphaPath = unpacked[k];
                alphaPath.replace_filename(unpacked[k].stem().string() + "-alpha.bmp");
                const std::optional<mbm::Image> plane = readPlainBmp(alphaPath);
                ASSERT_TRUE(plane);
                for (std::size_t i = 0; i < image.argb.size(); ++i)
                    ASSERT_EQ(image.argb[i] >> 24, plane->argb[i] & 0xFF) << "pixel " << i;
                EXPECT_TRUE(mbm::writeAlphaBmp8(image) == slurp(alphaPath)) << "alpha BMP bytes differ";
            }
        }
    }
    // Unpacked files that don't exist are skipped silently, so this floor shows that enough were
    // really compared.
    EXPECT_GT(unpacksCompared, 150u);
}

// Decoding then encoding again gives the same file: the decoder keeps twips,
// padding and order, and the encoder makes the converter's choices.
TEST(Vectors, DecodedFilesReencodeToTheSameBytes)
{
    const fs::path vectors = testdata::vectors();
    for (const VectorRow& row : mbmRows(vectors)) {
        SCOPED_TRACE(row.file);
        const std::vector<std::uint8_t> original = slurp(vectors / row.file);
        const auto decoded = mbm::decodeStore(original);
        ASSERT_TRUE(decoded.ok());
        bool compressed = false;
        bool twelveBitPadding = false;
        for (std::size_t k = 0; k < decoded.value.bitmaps.size(); ++k) {
            compressed = compressed || decoded.value.records[k].compression != mbm::Compression::None;
            // 12-bit runs keep only 12 bits, so 0xFFFF padding comes back as
            // 0x0FFF and may join a white run on re-encoding.
            const mbm::Bitmap& b = decoded.value.bitmaps[k];
            // Only an odd width leaves a padding word: 3 pixels take 6 bytes and the row is padded
            // to 8. One such compressed bitmap is enough to leave out the whole file.
            twelveBitPadding = twelveBitPadding
                || (b.mode == mbm::Mode::Color4K && b.width % 2 == 1
                    && decoded.value.records[k].compression != mbm::Compression::None);
        }
        if (twelveBitPadding)
            continue;
        // A compressed record proves that compression was on. With none, it may have been tried
        // and not kept, so the command decides: on unless -n was given.
        const bool compress = compressed || row.command.find("-n ") == std::string::npos;
        const auto& bitmaps = decoded.value.bitmaps;
        // For a ROM image the command alone decides, since -s is the option that compresses one.
        const std::vector<std::uint8_t> again = decoded.value.kind == mbm::StoreKind::Rom
            ? mbm::encodeRom(bitmaps, row.command.find("-s ") != std::string::npos)
            : mbm::encodeFileStore(bitmaps, compress);
        EXPECT_TRUE(again == original);
    }
}

}  // namespace
