// SPDX-License-Identifier: GPL-3.0-or-later
// The headless conversion of one theme on arbitrary bytes: it refuses with a
// message naming the theme, or it makes four files that decode again, and
// the same bytes always make the same files (a difference would be memory
// read before it was written).
#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "cli/headless_preview.h"
#include "engine/engine.h"
#include "mbm/mbm.h"

namespace {

// Tighter than the command's, so the fuzzer spends its time on structure.
const EngineLimits& fuzzLimits()
{
    static const EngineLimits limits = [] {
        EngineLimits tight;
        tight.maxWidth = 512;
        tight.maxHeight = 512;
        tight.maxBytes = std::uint64_t{4} << 20;
        tight.theme = mbm::Limits{1024, 1024, 1024, std::uint64_t{1} << 22};
        return tight;
    }();
    return limits;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QString numberOf(std::uint32_t index) { return QString::asprintf("%03u", index + 1); }

// The window's numbers need 125 bitmaps; a smaller theme gets its own spread
// over the roles, so the fuzzer reaches composing and packing with it.
EngineInputs inputsFor(std::span<const std::uint8_t> bytes)
{
    EngineInputs inputs;
    inputs.themeName = QStringLiteral("fuzz.mbm");
    inputs.choices.picWidth = bytes.size() % 2 ? 175 : 176;
    if (bytes.size() % 3 == 0)
        inputs.preview = skinPreview;
    mbm::IndexOptions headersOnly;
    headersOnly.checkStreams = false;
    const mbm::Result<mbm::StoreIndex> index = mbm::indexStore(bytes, fuzzLimits().theme, headersOnly);
    const std::size_t count = index ? index.value.records.size() : 0;
    if (count == 0 || count >= 125)
        return inputs;
    const auto spread = [&](std::uint32_t role) { return numberOf(role % static_cast<std::uint32_t>(count)); };
    PictureNumbers& numbers = inputs.choices.numbers;
    numbers.top = spread(0);
    numbers.background = spread(1);
    numbers.bottom = spread(2);
    for (int i = 0; i < 6; ++i) {
        numbers.smallIcons[i] = spread(static_cast<std::uint32_t>(3 + i));
        numbers.largeIcons[i] = spread(static_cast<std::uint32_t>(9 + i));
    }
    return inputs;
}

bool sameFiles(const SkinFiles& a, const SkinFiles& b)
{
    return a.eidPic == b.eidPic && a.backgroundImage == b.backgroundImage && a.menuFolders == b.menuFolders &&
           a.skin == b.skin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // What the command makes before it converts; the pictures need no more.
    static int argc = 1;
    static char name[] = "fuzz_engine";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;

    const std::span<const std::uint8_t> bytes(data, size);
    const EngineInputs inputs = inputsFor(bytes);
    const EngineResult result = convertThemeInMemory(bytes, inputs, fuzzLimits());
    if (!result.ok()) {
        require(result.error.startsWith(inputs.themeName + QStringLiteral(": ")) && !result.reason.isEmpty());
        require(result.files.skin.empty());
        return 0;
    }
    require(result.error.isEmpty());
    for (const std::vector<std::uint8_t>* file :
         {&result.files.eidPic, &result.files.backgroundImage, &result.files.menuFolders, &result.files.skin})
        require(mbm::decodeStore(*file).ok());
    if (inputs.preview)
        require(result.preview.size() == QSize(176, 220));
    require(sameFiles(convertThemeInMemory(bytes, inputs, fuzzLimits()).files, result.files));
    return 0;
}
