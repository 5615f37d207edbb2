// SPDX-License-Identifier: GPL-3.0-or-later
// The one crossing between Qt's strings and std::filesystem paths, for the
// Qt layers: UTF-16 on Windows, the local 8-bit encoding Qt uses for file
// names elsewhere.
#pragma once

#include "files/write.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace files {

inline std::filesystem::path toPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())));
#endif
}

inline QString fromPath(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// writeFileAtomic for the Qt layers' paths and bytes.
inline std::error_code writeFileAtomic(const QString& path, const QByteArray& bytes)
{
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    return writeFileAtomic(toPath(path), data);
}

}  // namespace files
