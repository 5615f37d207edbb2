// Unpacking a multi-bitmap file into 24-bit BMP files, one per stored bitmap.
#include "bmconv/nameresolver.h"
#include "bmconv/session.h"

#include "mbm/mbm.h"

#include <string>

namespace bmconv {
namespace {

struct Output {
    std::filesystem::path path;
    std::string name;
    std::optional<std::filesystem::path> alphaPath;  // bitmaps with an alpha channel only
    std::string alphaName;
};

// Checks every target before the first file is written, so a bad name late in
// the list does not leave half an unpack behind.
std::optional<std::vector<Output>> outputTargets(Session& session, const mbm::Store& store,
                                                 std::span<const std::string> names)
{
    std::vector<Output> outputs;
    const std::size_t count = std::min(names.size(), store.bitmaps.size());
    outputs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Output output;
        output.name = names[i];
        const auto path = session.outputTarget(output.name);
        if (!path)
            return std::nullopt;
        output.path = *path;
        if (store.bitmaps[i].mode == mbm::Mode::Color16MA) {
            output.alphaName = alphaCompanionName(output.name);
            if (!(output.alphaPath = session.outputTarget(output.alphaName)))
                return std::nullopt;
        }
        outputs.push_back(std::move(output));
    }
    return outputs;
}

bool writeBitmap(Session& session, const mbm::Bitmap& bitmap, const Output& output)
{
    const mbm::Image image = mbm::toImage(bitmap);
    if (!session.stageOutput(output.path, output.name, mbm::writeBmp24(image)))
        return false;
    return !output.alphaPath || session.stageOutput(*output.alphaPath, output.alphaName, mbm::writeAlphaBmp8(image));
}

// "a.mbm: holds 78 bitmaps, all written; no bitmap for x\79.bmp and the 21 names after it"
std::string surplusNamesText(const std::string& input, std::size_t stored, std::span<const std::string> names)
{
    std::string text = input + ": holds " + std::to_string(stored) + (stored == 1 ? " bitmap" : " bitmaps") +
                       ", all written; no bitmap for " + names[stored];
    const std::size_t after = names.size() - stored - 1;
    if (after == 1)
        text += " and the name after it";
    else if (after > 1)
        text += " and the " + std::to_string(after) + " names after it";
    return text;
}

}  // namespace

Status unpack(Session& session, std::span<const std::string> args)
{
    session.line("Decompiling...");
    if (args.size() < 2)
        return session.fail(Status::SourceTargetMismatch, "no multi-bitmap file named");
    const std::string& input = args[1];
    const std::span<const std::string> names = args.subspan(2);
    if (names.empty())
        return session.fail(Status::SourceTargetMismatch, input + ": no bitmap file names given");
    session.line("Epoc file: " + input);
    session.line("");
    session.setFileList({names.begin(), names.end()});

    // The whole file is checked here, before the first BMP is written.
    const auto store = session.readStore(input);
    if (!store)
        return session.status();
    const auto outputs = outputTargets(session, *store, names);
    if (!outputs)
        return session.status();
    // Every BMP is staged first and all appear together, or none does.
    for (std::size_t i = 0; i < outputs->size(); ++i) {
        if (!writeBitmap(session, store->bitmaps[i], (*outputs)[i]))
            return session.status();
    }
    if (!session.publishOutputs())
        return session.status();
    const std::size_t stored = store->bitmaps.size();
    if (names.size() > stored)
        return session.fail(Status::SourceTargetMismatch, surplusNamesText(input, stored, names));
    return session.succeed();
}

}  // namespace bmconv
