// SPDX-License-Identifier: GPL-3.0-or-later
// Files that appear whole or not at all: a reader (the converter, an image
// editor, the user) sees the old file or the new one, never half of either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace files {

// Creates or replaces `path` with `bytes` all at once. Not forced to disk:
// what we write is either scratch or a result the user checks at once. A
// replaced file keeps its mode. A run killed while replacing leaves at most a
// hidden ".skinbridge-replace-PID-N" beside the file, removed by the next
// run that writes into that folder.
std::error_code writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Copies `from` to `to` the same way; a failed copy leaves `to` as it was.
std::error_code copyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace files
