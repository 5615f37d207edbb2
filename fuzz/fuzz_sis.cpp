// SPDX-License-Identifier: GPL-3.0-or-later
// Installation package reader on arbitrary bytes. Whatever reads must keep
// its own promises: every file within the limits, data as long as recorded,
// safe destinations relative and free of ".." and colons, the theme an
// installed .mbm.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sis/sis.h"

namespace {

// Tighter than the defaults so the fuzzer spends its time on structure, not
// on inflating 32 MiB files; the limit checks themselves stay in play.
constexpr sis::Limits kLimits{std::uint64_t{1} << 20, std::uint64_t{4} << 20, 4096, 4};

void require(bool condition) {
    if (!condition) std::abort();
}

void checkFile(const sis::File& file) {
    require(file.size <= kLimits.maxFileBytes);
    require(file.depth <= kLimits.maxDepth);
    const bool keepsData = file.kind != sis::FileKind::Component && file.kind != sis::FileKind::Null;
    require(file.data.size() == (keepsData ? file.size : 0));
    const sis::Result<std::filesystem::path> path = sis::safeDestination(file.destination);
    if (!path.ok()) {
        require(path.failure.error == sis::Error::UnsafeName && path.value.empty());
        return;
    }
    require(path.value.is_relative() && !path.value.has_root_name() && !path.value.empty());
    for (const auto& component : path.value) {
        const std::string name = component.string();
        require(name != ".." && name != "." && !name.empty() && name.find(':') == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sis::Result<sis::Package> read = sis::readPackage(std::span<const std::uint8_t>(data, size), kLimits);
    if (!read.ok()) {
        require(!read.failure.message("fuzz.sis").empty());
        require(read.value.files.empty());
        return 0;
    }
    std::uint64_t total = 0;
    for (const sis::File& file : read.value.files) {
        checkFile(file);
        total += file.size;
    }
    require(total <= kLimits.maxPackageBytes);
    require(read.value.files.size() <= kLimits.maxFiles);
    const sis::Result<std::size_t> theme = sis::findTheme(read.value);
    if (theme.ok()) {
        require(theme.value < read.value.files.size() && sis::isInstalled(read.value.files[theme.value]));
    } else {
        require(theme.failure.error == sis::Error::NoTheme && !theme.failure.detail.empty());
    }
    return 0;
}
