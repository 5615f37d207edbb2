// SPDX-License-Identifier: GPL-3.0-or-later

#include "files/write.h"

#include "mbm/mbm.h"

#include <cerrno>

namespace files {

std::error_code writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    errno = 0;
    if (mbm::writeFileAtomic(path, bytes).error == mbm::Error::Ok)
        return {};
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

std::error_code copyFileAtomic(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
        return error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    errno = 0;
    const mbm::Result<std::vector<std::uint8_t>> source = mbm::readFile(from);
    if (!source.ok())
        return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    return writeFileAtomic(to, source.value);
}

}  // namespace files
