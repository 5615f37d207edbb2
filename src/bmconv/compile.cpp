// SPDX-License-Identifier: GPL-3.0-or-later
// Packing BMP files (or the bitmaps of another multi-bitmap file) into a new
// multi-bitmap file.
#include "bmconv/arguments.h"
#include "bmconv/headerfile.h"
#include "bmconv/palettefile.h"
#include "bmconv/session.h"

#include "mbm/mbm.h"
#include "mbm/rows.h"

#include <cstring>
#include <memory>
#include <string>

namespace bmconv {
namespace {

// Two names of one file, whether it is there yet ("x.mbm", "./x.mbm") or
// already is (a link, another spelling).
bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    std::error_code ecA;
    std::error_code ecB;
    const std::filesystem::path placeA = std::filesystem::weakly_canonical(a, ecA);
    const std::filesystem::path placeB = std::filesystem::weakly_canonical(b, ecB);
    return !ecA && !ecB && placeA == placeB;
}

struct CompileOptions {
    bool rom = false;
    bool compressedRom = false;
    bool noCompression = false;
    bool quiet = false;
    std::optional<std::string> header;
    std::optional<std::string> palette;
};

std::string_view storeTypeText(const CompileOptions& options)
{
    if (options.rom)
        return "ROM image store";
    if (options.compressedRom)
        return "Compressed ROM image store";
    return "File store";
}

// Applies one global option; false when it clashes with an earlier one.
bool apply(CompileOptions& options, const GlobalOption& option)
{
    switch (option.kind) {
    case GlobalOptionKind::Rom:
        if (options.compressedRom)
            return false;
        options.rom = true;
        return true;
    case GlobalOptionKind::CompressedRom:
        if (options.rom)
            return false;
        options.compressedRom = true;
        return true;
    case GlobalOptionKind::NoCompression: options.noCompression = true; return true;
    case GlobalOptionKind::Quiet: options.quiet = true; return true;
    case GlobalOptionKind::Header: options.header = option.argument; return true;
    case GlobalOptionKind::Palette: options.palette = option.argument; return true;
    }
    return true;
}

std::optional<mbm::Palette> loadPalette(Session& session, const std::string& name)
{
    // A missing palette has always been reported as a bad command file (6).
    // 256 colours as text: a file far larger is no palette, and is not read.
    constexpr std::uint64_t paletteFileLimit = std::uint64_t{1} << 20;
    const auto bytes = session.readInput(name, Status::BadCommandFile, "palette file does not exist", paletteFileLimit);
    if (!bytes)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto palette = parsePaletteText(text);
    if (!palette)
        session.fail(Status::BadPaletteFile, name + ": holds fewer than 256 colours written as 0x00BBGGRR");
    return palette;
}

// The companion alpha plane NAME-alpha.EXT of a picture of `width` x
// `height`, one byte a pixel.
std::optional<std::vector<std::uint8_t>> readAlphaPlane(Session& session, const std::string& name, std::uint32_t width,
                                                        std::uint32_t height)
{
    const std::string alphaName = alphaCompanionName(name);
    const auto bytes = session.readInput(alphaName, Status::AlphaFileNotFound, statusMessage(Status::AlphaFileNotFound),
                                         session.inputByteLimit(false));
    if (!bytes)
        return std::nullopt;
    std::uint32_t alphaWidth = 0;
    std::uint32_t alphaHeight = 0;
    auto indices = mbm::readBmpIndices8(*bytes, alphaWidth, alphaHeight, session.limits());
    if (!indices) {
        const Status status = indices.failure.error == mbm::Error::BmpUnsupportedDepth
                                  ? Status::AlphaNot8Bpp
                                  : statusFor(indices.failure.error);
        session.fail(status, indices.failure.message(alphaName));
        return std::nullopt;
    }
    if (alphaWidth != width || alphaHeight != height) {
        session.fail(Status::AlphaSizeMismatch,
                     alphaName + ": alpha plane is " + std::to_string(alphaWidth) + "x" + std::to_string(alphaHeight) +
                         " but " + name + " is " + std::to_string(width) + "x" + std::to_string(height));
        return std::nullopt;
    }
    return std::move(indices.value);
}

using SourcePointer = std::unique_ptr<mbm::BitmapSource>;

// What the packed bitmaps waiting to be encoded may hold in all; the
// others are packed as they are encoded, from their files. Without it a few
// small run-length files claiming large pictures would add up to any size.
constexpr std::uint64_t kHeldBitmapBytes = std::uint64_t{64} << 20;

// The bitmaps to encode, and the input bytes a large one is packed from as
// it is encoded.
struct Sources {
    std::vector<SourcePointer> bitmaps;
    std::vector<std::vector<std::uint8_t>> files;
    std::uint64_t heldBytes = 0;  // of bitmaps packed already
};

// Tells a file read twice from one changed in between, whatever its size.
std::uint64_t contentHash(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    for (; at < bytes.size(); ++at)
        hash = (hash ^ bytes[at]) * 0x100000001B3ull;
    return hash;
}

// A source too large to be held packed, read again from its file when the
// encoder reaches it and let go of after: holding the files of all such
// sources until the end made memory grow with their count (two hundred
// names of one 2 MB file took 485 MB).
class FileSource final : public mbm::BitmapSource {
public:
    FileSource(Session& session, std::string name, std::filesystem::path path, mbm::Mode mode,
               const mbm::Palette* palette, std::span<const std::uint8_t> checked, mbm::Bitmap shape)
        : session_(session), name_(std::move(name)), path_(std::move(path)), mode_(mode), palette_(palette),
          fileSize_(checked.size()), hash_(contentHash(checked)), shape_(std::move(shape))
    {
    }

    const mbm::Bitmap& shape() const override { return shape_; }

    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (!inner_ && !reload())
            return false;
        return inner_->read(offset, out);
    }

private:
    bool reload()
    {
        auto bytes = mbm::readFile(path_, nullptr, fileSize_);
        if (!bytes || bytes.value.size() != fileSize_ || contentHash(bytes.value) != hash_) {
            session_.failSourceWhileWriting(Status::BadSourceFile, name_ + ": changed while bmconv ran");
            return false;
        }
        bytes_ = std::move(bytes.value);
        auto source = mbm::bmpSource(bytes_, mode_, palette_, session_.limits(), 0);
        if (!source || source.value->shape().width != shape_.width || source.value->shape().height != shape_.height) {
            session_.failSourceWhileWriting(Status::BadSourceFile, name_ + ": changed while bmconv ran");
            return false;
        }
        inner_ = std::move(source.value);
        return true;
    }

    Session& session_;
    std::string name_;
    std::filesystem::path path_;
    mbm::Mode mode_;
    const mbm::Palette* palette_;
    std::uint64_t fileSize_;
    std::uint64_t hash_;  // of the bytes that were checked
    mbm::Bitmap shape_;
    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<mbm::BitmapSource> inner_;
};

bool loadSource(Session& session, const std::string& name, mbm::Mode mode, const mbm::Palette* palette,
                Sources& sources)
{
    auto bytes = session.readInput(name, Status::FileNotFound, "File does not exist", session.inputByteLimit(false));
    if (!bytes)
        return false;
    // Straight from the file's rows: no picture held beside the bitmap, and
    // a very large bitmap not held at all. A bitmap with an alpha plane
    // takes its colours the same way and the plane from its companion file.
    const bool alpha = mode == mbm::Mode::Color16MA;
    sources.files.push_back(std::move(*bytes));
    auto source = mbm::bmpSource(sources.files.back(), alpha ? mbm::Mode::Color16MU : mode, palette, session.limits(),
                                 kHeldBitmapBytes - std::min(sources.heldBytes, kHeldBitmapBytes));
    if (!source) {
        session.failCodec(source.failure, name);
        return false;
    }
    if (alpha) {
        const mbm::Bitmap& shape = source.value->shape();
        auto plane = readAlphaPlane(session, name, shape.width, shape.height);
        if (!plane)
            return false;
        source.value = mbm::withAlphaPlane(std::move(source.value), std::move(*plane));
    }
    if (const auto whole = source.value->whole()) {
        sources.heldBytes += whole->size() * (alpha ? 2 : 1);  // a plane's colours are held twice
        std::vector<std::uint8_t>().swap(sources.files.back());  // packed already
    } else if (!alpha) {
        // Checked now, read again when its turn comes.
        mbm::Bitmap shape = source.value->shape();
        source.value.reset();
        auto deferred = std::make_unique<FileSource>(session, name, session.lastInputPath(), mode, palette,
                                                     sources.files.back(), std::move(shape));
        std::vector<std::uint8_t>().swap(sources.files.back());
        source.value = std::move(deferred);
    }
    sources.bitmaps.push_back(std::move(source.value));
    return true;
}

std::optional<Sources> loadSources(Session& session, std::span<const std::string> tokens,
                                                    const mbm::Palette* palette, std::vector<std::string>& names)
{
    std::vector<SourceToken> sources;
    for (const std::string& token : tokens)
        sources.push_back(parseSourceToken(token));
    for (const SourceToken& source : sources)
        names.push_back(source.name);
    session.setFileList(names);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].mode) {
            session.fail(Status::InvalidBitmapMode,
                         tokens[i] + ": invalid bitmap mode; use -1 -2 -4 -8 -c4 -c8 -c12 -c16 -c24 -c32 or -c32a");
            return std::nullopt;
        }
    }
    Sources loaded;
    loaded.files.reserve(sources.size());  // the large bitmaps keep pointing into them
    for (const SourceToken& source : sources) {
        if (!loadSource(session, source.name, *source.mode, palette, loaded))
            return std::nullopt;
    }
    return loaded;
}

std::optional<Sources> loadRepack(Session& session, const std::string& name)
{
    session.setFileList({name});
    auto store = session.readStoreIndex(name);
    if (!store)
        return std::nullopt;
    // Every stream is followed first, so a broken one fails the run before
    // anything is written, as decoding them all did; then each bitmap is
    // decoded only as it is encoded.
    for (std::uint32_t k = 0; k < store->index.records.size(); ++k) {
        if (!mbm::RecordRows(store->bytes, store->index.records[k]).skipRest()) {
            session.failCodec(mbm::Failure{mbm::Error::DecompressionError, static_cast<int>(k), {}}, name);
            return std::nullopt;
        }
    }
    Sources loaded;
    loaded.files.push_back(std::move(store->bytes));
    for (const mbm::RecordHeader& record : store->index.records)
        loaded.bitmaps.push_back(mbm::recordSource(loaded.files.back(), record));
    return loaded;
}

// Passes the codec's writes on to a staged file.
class SinkOutput final : public mbm::ByteOutput {
public:
    explicit SinkOutput(ByteSink& sink) : sink_(sink) {}
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (offset == written_) {
            written_ += bytes.size();
            return sink_.put(bytes);
        }
        return sink_.putAt(offset, bytes);
    }

private:
    ByteSink& sink_;
    std::uint64_t written_ = 0;
};

bool encodeInto(Session& session, const std::filesystem::path& target, const std::string& output,
                const CompileOptions& options, Sources& sources)
{
    const std::size_t slot = session.reserveOutput(target, output);
    const bool rom = options.rom || options.compressedRom;
    // One bitmap at a time straight into the file.
    return session.writeOutput(slot, [&](ByteSink& sink) {
        SinkOutput out(sink);
        mbm::StoreWriter writer = rom ? mbm::StoreWriter(out, options.compressedRom,
                                                         static_cast<std::uint32_t>(sources.bitmaps.size()))
                                      : mbm::StoreWriter(out, !options.noCompression);
        bool written = true;
        for (SourcePointer& bitmap : sources.bitmaps) {
            if (!(written = writer.add(*bitmap)))
                break;
            bitmap.reset();  // encoded: its pixels, or the file read again, go now
        }
        written = written && writer.finish();
        if (writer.tooLarge())
            session.failSourceWhileWriting(Status::BadDestinationFile,
                                           output + ": the file would pass 4 GiB, past what its 32-bit offsets "
                                                    "can address");
        return written;
    });
}

// Reads the options before the output name; returns the output's position,
// or nothing when two options clash.
std::optional<std::size_t> readGlobalOptions(Session& session, std::span<const std::string> args,
                                             CompileOptions& options)
{
    std::size_t next = 0;
    for (; next < args.size(); ++next) {
        const auto option = parseGlobalOption(args[next]);
        if (!option)
            break;
        if (!apply(options, *option)) {
            session.line(std::string("Multiple bitmap store type: ") + std::string(storeTypeText(options)));
            session.fail(Status::TooManyArguments, args[next] + ": -r and -s cannot be used together");
            return std::nullopt;
        }
    }
    session.setQuiet(options.quiet);
    session.line(std::string("Multiple bitmap store type: ") + std::string(storeTypeText(options)));
    return next;
}

bool writeHeader(Session& session, const std::filesystem::path& target, const std::string& headerName,
                 const std::vector<std::string>& sourceNames)
{
    const std::string text = makeHeaderText(headerName, sourceNames);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    return session.stageOutput(target, headerName, {begin, text.size()});
}

Status compileInto(Session& session, CompileOptions& options, const std::string& output,
                   std::span<const std::string> sourceTokens)
{
    session.line("Epoc file: " + output);
    session.line("");
    if (sourceTokens.empty())
        return session.fail(Status::SourceTargetMismatch, output + ": no bitmap files named");
    // More would make a file no reader takes, its table past the format's
    // count.
    if (sourceTokens.size() > mbm::Limits{}.maxBitmaps)
        return session.fail(Status::TooManyArguments, output + ": " + std::to_string(sourceTokens.size()) +
                                                          " bitmap files named; a file holds at most " +
                                                          std::to_string(mbm::Limits{}.maxBitmaps));
    session.setFileList({sourceTokens.begin(), sourceTokens.end()});

    const auto repackName = sourceTokens.size() == 1 ? repackSource(sourceTokens[0]) : std::nullopt;
    if (repackName && options.header) {
        session.warn("Header file generation is not permitted with /m or -m");
        options.header.reset();
    }
    if (options.header && options.header->empty())
        return session.fail(Status::BadDestinationFile, "-h: no header file name given");
    if (options.palette && options.palette->empty())
        return session.fail(Status::BadCommandFile, "-p: no palette file name given");
    std::optional<mbm::Palette> palette;
    if (options.palette && !(palette = loadPalette(session, *options.palette)))
        return session.status();
    // Output folders are checked before any source is read, so a typing error
    // in the output name costs nothing.
    const auto target = session.outputTarget(output);
    if (!target)
        return session.status();
    std::optional<std::filesystem::path> headerTarget;
    if (options.header && !(headerTarget = session.outputTarget(*options.header)))
        return session.status();
    if (headerTarget && samePlace(*headerTarget, *target))
        return session.fail(Status::BadArgument,
                            *options.header + ": is the multi-bitmap file as well; one would take the other's place");

    std::vector<std::string> names;
    auto sources = repackName ? loadRepack(session, *repackName)
                              : loadSources(session, sourceTokens, palette ? &*palette : nullptr, names);
    if (!sources)
        return session.status();
    if (!session.refuseInput(*target, output) || (headerTarget && !session.refuseInput(*headerTarget, *options.header)))
        return session.status();
    // The header and the file it describes appear together or not at all.
    if (headerTarget && !writeHeader(session, *headerTarget, *options.header, names))
        return session.status();
    if (!encodeInto(session, *target, output, options, *sources) || !session.publishOutputs())
        return session.status();
    return session.succeed();
}

}  // namespace

Status compile(Session& session, std::span<const std::string> args)
{
    session.line("Compiling...");
    CompileOptions options;
    const auto outputIndex = readGlobalOptions(session, args, options);
    if (!outputIndex)
        return session.status();
    if (*outputIndex == args.size())
        return session.fail(Status::SourceTargetMismatch, "no multi-bitmap file named");
    return compileInto(session, options, args[*outputIndex], args.subspan(*outputIndex + 1));
}

}  // namespace bmconv
