// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking a multi-bitmap file into 24-bit BMP files, one per stored bitmap.
//
// Each record is decoded band by band straight into its BMP rows, so memory
// stays at a band whatever size the file claims; the BMPs are staged and
// published together only when every one is written and every stream of the
// file has proved whole.
#include "bmconv/nameresolver.h"
#include "bmconv/session.h"

#include "mbm/mbm.h"
#include "mbm/rows.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace bmconv {
namespace {

constexpr std::size_t kBandBytes = 1u << 20;

struct Output {
    std::size_t bitmap = 0;
    std::size_t slot = 0;
    std::optional<std::size_t> alphaSlot;  // bitmaps with an alpha channel only
};

// Whether a plane of `record` makes a BMP past what the format's 32-bit
// sizes can describe: a bitmap that large can be stored (the pixel bound is
// the user's to raise), but written as a BMP its sizes would wrap.
bool bmpTooLarge(const mbm::RecordHeader& record, bool alpha)
{
    const std::uint64_t header = alpha ? mbm::alphaBmp8Header(1, 1).size() : mbm::bmp24Header(1, 1).size();
    const std::uint64_t stride = alpha ? mbm::alphaBmp8RowBytes(record.width) : mbm::bmp24RowBytes(record.width);
    return header + stride * record.height > mbm::kMaxFormatFileBytes;
}

std::string bmpTooLargeMessage(const std::string& name)
{
    return name + ": the file would pass 4 GiB, past what a BMP's 32-bit sizes can address";
}

// Checks every target before anything is written, so a bad name late in the
// list costs no work.
std::optional<std::vector<Output>> outputTargets(Session& session, const mbm::StoreIndex& index,
                                                 std::span<const std::string> names)
{
    struct Target {
        std::filesystem::path path;
        std::string name;
        std::optional<std::filesystem::path> alphaPath;
        std::string alphaName;
    };
    std::vector<Target> targets;
    const std::size_t count = std::min(names.size(), index.records.size());
    for (std::size_t i = 0; i < count; ++i) {
        Target target;
        target.name = names[i];
        auto path = session.outputTarget(target.name);
        if (!path)
            return std::nullopt;
        target.path = std::move(*path);
        if (bmpTooLarge(index.records[i], false)) {
            session.fail(Status::BadDestinationFile, bmpTooLargeMessage(target.name));
            return std::nullopt;
        }
        if (index.records[i].mode == mbm::Mode::Color16MA) {
            target.alphaName = alphaCompanionName(target.name);
            if (!(target.alphaPath = session.outputTarget(target.alphaName)))
                return std::nullopt;
            if (bmpTooLarge(index.records[i], true)) {
                session.fail(Status::BadDestinationFile, bmpTooLargeMessage(target.alphaName));
                return std::nullopt;
            }
        }
        targets.push_back(std::move(target));
    }
    std::vector<Output> outputs;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Output output;
        output.bitmap = i;
        output.slot = session.reserveOutput(std::move(targets[i].path), targets[i].name);
        if (targets[i].alphaPath)
            output.alphaSlot = session.reserveOutput(std::move(*targets[i].alphaPath), targets[i].alphaName);
        outputs.push_back(output);
    }
    return outputs;
}

enum class Plane { Colour, Alpha };

// Decodes one record into the rows of its BMP, written through `sink`. False
// with `broken` set when the stream is not whole, or false when the sink
// failed.
bool writeRecord(std::span<const std::uint8_t> file, const mbm::RecordHeader& record, Plane plane, ByteSink& sink,
                 bool& broken)
{
    mbm::RecordRows rows(file, record);
    const std::size_t stride = rows.rowBytes();
    const std::size_t bmpStride = plane == Plane::Colour ? mbm::bmp24RowBytes(record.width)
                                                         : mbm::alphaBmp8RowBytes(record.width);
    const std::vector<std::uint8_t> header = plane == Plane::Colour ? mbm::bmp24Header(record.width, record.height)
                                                                    : mbm::alphaBmp8Header(record.width, record.height);
    const std::size_t rowCost = std::max<std::size_t>(stride + bmpStride, 1);
    const std::size_t bandRows = std::clamp<std::size_t>(kBandBytes / rowCost, 1, std::max(record.height, 1u));
    const bool oneBand = bandRows >= record.height;

    std::vector<std::uint8_t> raw(bandRows * stride);
    std::vector<std::uint8_t> out((oneBand ? header.size() : 0) + bandRows * bmpStride);
    if (oneBand)
        std::copy(header.begin(), header.end(), out.begin());
    else if (!sink.put(header))
        return false;
    const std::size_t outStart = oneBand ? header.size() : 0;
    for (std::uint32_t y0 = 0; y0 < record.height; y0 += static_cast<std::uint32_t>(bandRows)) {
        const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(bandRows), record.height - y0);
        if (!rows.next({raw.data(), count * stride})) {
            broken = true;
            return false;
        }
        // BMP rows run bottom-up: the band's last row comes first.
        for (std::uint32_t r = 0; r < count; ++r) {
            std::uint8_t* bmpRow = out.data() + outStart + std::size_t{count - 1 - r} * bmpStride;
            if (plane == Plane::Colour)
                mbm::storedRowToBmp24(record.mode, raw.data() + r * stride, record.width, bmpRow);
            else
                mbm::storedRowToAlpha8(raw.data() + r * stride, record.width, bmpRow);
        }
        const std::span<const std::uint8_t> band(out.data(), outStart + count * bmpStride);
        const bool written =
            oneBand ? sink.put(band)
                    : sink.putAt(header.size() + std::uint64_t{record.height - y0 - count} * bmpStride, band);
        if (!written)
            return false;
    }
    // No rows: the header alone, which the loop did not write.
    if (record.height == 0 && oneBand && !sink.put(header))
        return false;
    if (!rows.finished()) {
        broken = true;
        return false;
    }
    return true;
}

// The first failure among the writes, as the run reports it.
struct FirstFailure {
    bool seen = false;
    bool broken = false;        // a stream of the file, else a write
    std::size_t bitmap = 0;
    std::size_t slot = 0;
    std::string error;

    void note(bool isBroken, std::size_t bitmapIndex, std::size_t slotIndex, std::string cause)
    {
        if (seen)
            return;
        broken = isBroken;
        bitmap = bitmapIndex;
        slot = slotIndex;
        error = std::move(cause);
        seen = true;
    }
};

// One file to write: a bitmap's colour plane or its alpha plane.
struct Job {
    std::size_t bitmap = 0;
    std::size_t slot = 0;
    Plane plane = Plane::Colour;
};

std::vector<Job> jobsOf(const std::vector<Output>& outputs)
{
    std::vector<Job> jobs;
    for (const Output& output : outputs) {
        jobs.push_back({output.bitmap, output.slot, Plane::Colour});
        if (output.alphaSlot)
            jobs.push_back({output.bitmap, *output.alphaSlot, Plane::Alpha});
    }
    return jobs;
}

std::uint64_t bmpFileBytes(const mbm::RecordHeader& record, Plane plane)
{
    const std::uint64_t stride = plane == Plane::Colour ? mbm::bmp24RowBytes(record.width)
                                                        : mbm::alphaBmp8RowBytes(record.width);
    return 1078 + stride * record.height;  // the largest header, with a palette
}

// A whole small file in memory, for decoding ahead of its writing.
class MemorySink final : public ByteSink {
public:
    bool put(std::span<const std::uint8_t> bytes) override
    {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool putAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (bytes_.size() < offset + bytes.size())
            bytes_.resize(offset + bytes.size());
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Writing a file is system calls and decoding one is not: while this thread
// writes, a second one decodes the small files that come next (at most
// kAheadBytes of them waiting), so the two overlap. Files of more than
// kAheadFileBytes are decoded band by band as they are written.
// More threads writing only slow each other down (they contend for the one
// folder in the file system: 2.6-3.3 x cp -r on 2-8 threads, 1.4 x on one).
class DecodeAhead {
public:
    static constexpr std::uint64_t kAheadFileBytes = 256u << 10;
    static constexpr std::uint64_t kAheadBytes = 4u << 20;
    static constexpr std::size_t kFewJobs = 16;  // not worth a thread

    DecodeAhead(const Session::StoreInput& input, const std::vector<Job>& jobs)
        : input_(input), jobs_(jobs), done_(jobs.size())
    {
        if (jobs.size() < kFewJobs)
            return;
        // No thread to be had (a limit on processes, or no memory for its
        // stack): this thread decodes each file as it writes it.
        try {
            thread_ = std::thread([this] { decodeAll(); });
        } catch (const std::system_error&) {
        }
    }
    ~DecodeAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    struct Decoded {
        bool ahead = false;  // decoded here; false: the caller decodes it as it writes
        bool broken = false;
        std::vector<std::uint8_t> bytes;
    };
    // Job `i`'s file, once decoded; jobs are taken in order.
    Decoded take(std::size_t i)
    {
        if (!thread_.joinable() || !decodedAhead(i))
            return {};
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_[i].ahead || quit_; });
        if (!done_[i].ahead)
            return {};  // the decoder stopped before it
        Decoded decoded = std::move(done_[i]);
        waiting_ -= decoded.bytes.capacity();
        lock.unlock();
        changed_.notify_all();
        return decoded;
    }

private:
    bool decodedAhead(std::size_t i) const
    {
        return bmpFileBytes(input_.index.records[jobs_[i].bitmap], jobs_[i].plane) <= kAheadFileBytes;
    }

    void decodeAll()
    {
        decodeInOrder();
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
    }

    void decodeInOrder()
    {
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            if (!decodedAhead(i))
                continue;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || waiting_ <= kAheadBytes; });
                if (stop_)
                    return;
            }
            MemorySink sink;
            bool broken = false;
            writeRecord(input_.bytes, input_.index.records[jobs_[i].bitmap], jobs_[i].plane, sink, broken);
            {
                const std::lock_guard lock(mutex_);
                waiting_ += sink.bytes().capacity();
                done_[i] = {true, broken, std::move(sink.bytes())};
            }
            changed_.notify_all();
            if (broken)
                return;  // the run fails here; nothing after it is needed
        }
    }

    const Session::StoreInput& input_;
    const std::vector<Job>& jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Decoded> done_;  // by job, each once it is decoded
    std::uint64_t waiting_ = 0;
    bool stop_ = false;  // asked to stop
    bool quit_ = false;  // has stopped
    std::thread thread_;
};

// Stages every output; false (the run failed) when one could not be made.
bool stageOutputs(Session& session, const Session::StoreInput& input, const std::vector<Output>& outputs,
                  const std::string& inputName)
{
    FirstFailure failure;
    {
        const std::vector<Job> jobs = jobsOf(outputs);
        DecodeAhead ahead(input, jobs);
        for (std::size_t i = 0; i < jobs.size() && !failure.seen; ++i) {
            const Job& job = jobs[i];
            DecodeAhead::Decoded decoded = ahead.take(i);
            bool broken = decoded.broken;
            std::string error;
            const bool ok = !broken && session.stagedFiles().write(
                job.slot,
                [&](ByteSink& sink) {
                    return decoded.ahead ? sink.put(decoded.bytes)
                                         : writeRecord(input.bytes, input.index.records[job.bitmap], job.plane, sink,
                                                       broken);
                },
                error);
            if (!ok)
                failure.note(broken, job.bitmap, job.slot, std::move(error));
        }
    }
    // Bitmaps without a name are not written, but their streams are checked
    // all the same: the file is refused whole or not at all.
    for (std::size_t i = outputs.size(); i < input.index.records.size() && !failure.seen; ++i) {
        if (!mbm::RecordRows(input.bytes, input.index.records[i]).skipRest())
            failure.note(true, i, 0, {});
    }
    if (!failure.seen)
        return true;
    if (failure.broken) {
        session.failCodec(mbm::Failure{mbm::Error::DecompressionError, static_cast<int>(failure.bitmap), {}},
                          inputName);
    } else {
        session.failWrite(failure.slot, failure.error);
    }
    return false;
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

    const auto store = session.readStoreIndex(input);
    if (!store) {
        session.settleOutputFolders(names);
        return session.status();
    }
    const auto outputs = outputTargets(session, store->index, names);
    if (!outputs || !stageOutputs(session, *store, *outputs, input) || !session.publishOutputs())
        return session.status();
    const std::size_t stored = store->index.records.size();
    if (names.size() > stored)
        return session.fail(Status::SourceTargetMismatch, surplusNamesText(input, stored, names));
    return session.succeed();
}

}  // namespace bmconv
