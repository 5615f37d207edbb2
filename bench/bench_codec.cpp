// SPDX-License-Identifier: GPL-3.0-or-later
// Packing and unpacking whole themes, against the floor of writing the same
// files with plain I/O. Throughput counts pixel data: 3 bytes per pixel.
//
//   bench_codec [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "mbm/mbm.h"
#include "synthetic_theme.h"
#include "theme.h"

namespace {

using benchtheme::Picture;
using benchtheme::Theme;
using benchtheme::syntheticTheme;

Theme sampleTheme() {
    Theme theme;
    for (sample::Entry& e : sample::drawTheme()) theme.pictures.push_back({std::move(e.image), sample::modeOf(e.depth)});
    return theme;
}

void countPixels(Theme& theme) {
    for (const Picture& p : theme.pictures) theme.pixelBytes += std::int64_t{3} * p.image.width * p.image.height;
}

const Theme& theme(int which) {
    static Theme themes[2] = {sampleTheme(), syntheticTheme()};
    static bool counted = false;
    if (!counted) {
        countPixels(themes[0]);
        countPixels(themes[1]);
        counted = true;
    }
    return themes[which];
}

// A folder of its own per benchmark, removed at exit. Every timed round writes
// into an empty subfolder, as a first unpack into the workspace does: replacing
// files instead would time the file system's write-back on replace, not us.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("skinbridge-bench-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    // Call with the timer paused.
    const std::filesystem::path& freshRound() {
        std::error_code ec;
        std::filesystem::remove_all(round_, ec);
        round_ = path_ / ("round" + std::to_string(rounds_++));
        std::filesystem::create_directories(round_);
        return round_;
    }

private:
    std::filesystem::path path_;
    std::filesystem::path round_;
    int rounds_ = 0;
};

std::vector<std::string> bmpNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string number = std::to_string(i + 1);
        names.push_back(std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number + ".bmp");
    }
    return names;
}

std::vector<std::uint8_t> packToBytes(const Theme& t) {
    std::vector<mbm::Bitmap> bitmaps;
    bitmaps.reserve(t.pictures.size());
    for (const Picture& p : t.pictures) bitmaps.push_back(mbm::fromImage(p.image, p.mode));
    return mbm::encodeFileStore(bitmaps, true);
}

bool writePlain(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The unpacked BMPs as bmconv -u writes them, for the floor and the round-trip check.
std::vector<std::vector<std::uint8_t>> unpackToBmps(const std::vector<std::uint8_t>& mbmBytes) {
    std::vector<std::vector<std::uint8_t>> out;
    const auto store = mbm::decodeStore(mbmBytes);
    if (!store.ok()) return out;
    for (const mbm::Bitmap& b : store.value.bitmaps) out.push_back(mbm::writeBmp24(mbm::toImage(b)));
    return out;
}

// Before anything is timed: the packed theme unpacks to what the modes store.
bool roundTripHolds(const Theme& t) {
    const auto bmps = unpackToBmps(packToBytes(t));
    if (bmps.size() != t.pictures.size()) return false;
    for (std::size_t i = 0; i < bmps.size(); ++i) {
        const auto read = mbm::readBmp(bmps[i]);
        const mbm::Image expected = mbm::toImage(mbm::fromImage(t.pictures[i].image, t.pictures[i].mode));
        if (!read.ok() || read.value.argb != expected.argb) return false;
    }
    return true;
}

void setThroughput(benchmark::State& state, const Theme& t) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * t.pixelBytes);
    state.counters["bitmaps"] = static_cast<double>(t.pictures.size());
}

void BM_Pack(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    if (!roundTripHolds(t)) {
        state.SkipWithError("round trip failed");
        return;
    }
    Scratch scratch("pack");
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path target = scratch.freshRound() / "theme.mbm";
        state.ResumeTiming();
        const mbm::Failure written = mbm::writeFileAtomic(target, packToBytes(t));
        if (written.error != mbm::Error::Ok) state.SkipWithError("write failed");
    }
    setThroughput(state, t);
}

void BM_PackInMemory(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(packToBytes(t));
    setThroughput(state, t);
}

void BM_Unpack(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    if (!roundTripHolds(t)) {
        state.SkipWithError("round trip failed");
        return;
    }
    Scratch scratch("unpack");
    const auto source = scratch.path() / "theme.mbm";
    writePlain(source, packToBytes(t));
    const auto names = bmpNames(t.pictures.size());
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = scratch.freshRound();
        state.ResumeTiming();
        const auto bytes = mbm::readFile(source);
        const auto store = mbm::decodeStore(bytes.value);
        if (!store.ok()) state.SkipWithError("decode failed");
        for (std::size_t i = 0; i < store.value.bitmaps.size(); ++i) {
            const auto bmp = mbm::writeBmp24(mbm::toImage(store.value.bitmaps[i]));
            if (mbm::writeFileAtomic(folder / names[i], bmp).error != mbm::Error::Ok) {
                state.SkipWithError("write failed");
            }
        }
    }
    setThroughput(state, t);
}

void BM_UnpackInMemory(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    const auto packed = packToBytes(t);
    for (auto _ : state) benchmark::DoNotOptimize(unpackToBmps(packed));
    setThroughput(state, t);
}

// The floor: the same files, already made, written with plain stdio.
void BM_WriteFilesFloor(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    const auto bmps = unpackToBmps(packToBytes(t));
    Scratch scratch("floor");
    const auto names = bmpNames(bmps.size());
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = scratch.freshRound();
        state.ResumeTiming();
        for (std::size_t i = 0; i < bmps.size(); ++i) {
            if (!writePlain(folder / names[i], bmps[i])) state.SkipWithError("write failed");
        }
    }
    setThroughput(state, t);
}

// The same files through the codec's all-or-nothing writer: what unpacking pays
// for never leaving a half-written BMP, before any decoding.
void BM_WriteFilesAtomic(benchmark::State& state) {
    const Theme& t = theme(static_cast<int>(state.range(0)));
    const auto bmps = unpackToBmps(packToBytes(t));
    Scratch scratch("atomic");
    const auto names = bmpNames(bmps.size());
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = scratch.freshRound();
        state.ResumeTiming();
        for (std::size_t i = 0; i < bmps.size(); ++i) {
            if (mbm::writeFileAtomic(folder / names[i], bmps[i]).error != mbm::Error::Ok) {
                state.SkipWithError("write failed");
            }
        }
    }
    setThroughput(state, t);
}

// One screen-sized BMP read and written again, as the window's every picture is.
void BM_BmpScreenRoundTrip(benchmark::State& state) {
    const mbm::Image screen = benchtheme::syntheticPicture(176, 144, 11, false);
    const std::vector<std::uint8_t> file = mbm::writeBmp24(screen);
    for (auto _ : state) benchmark::DoNotOptimize(mbm::writeBmp24(mbm::readBmp(file).value));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 176 * 144 * 3);
}

void themes(benchmark::internal::Benchmark* b) {
    // Wall time: the file system's share is the point of the comparison.
    b->ArgName("theme")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

// theme:0 is the bundled sample theme, theme:1 the synthetic 300-bitmap one.
BENCHMARK(BM_Pack)->Apply(themes);
BENCHMARK(BM_PackInMemory)->Apply(themes);
BENCHMARK(BM_Unpack)->Apply(themes);
BENCHMARK(BM_UnpackInMemory)->Apply(themes);
BENCHMARK(BM_WriteFilesFloor)->Apply(themes);
BENCHMARK(BM_WriteFilesAtomic)->Apply(themes);
BENCHMARK(BM_BmpScreenRoundTrip)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
