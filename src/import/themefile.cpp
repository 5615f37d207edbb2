// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/themefile.h"

#include "files/qtpath.h"
#include "sis/sis.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>

namespace {

ThemeFile refused(ThemeFile::Failure failure, const QString& error, const QString& reason = {})
{
    ThemeFile theme;
    theme.failed = failure;
    theme.error = error;
    theme.reason = reason;
    return theme;
}

QString packageError(const sis::Failure& failure)
{
    // The reader's line for a file named "" starts with ": ".
    return QString::fromStdString(failure.message({})).mid(2);
}

ThemeFile themeOfPackage(const QByteArray& bytes)
{
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    const sis::Result<sis::Package> package = sis::readPackage(data);
    if (!package.ok()) {
        const QString reason = packageError(package.failure);
        ThemeFile refusal = refused(ThemeFile::Failure::BadPackage,
                                    QStringLiteral("not a readable installation package: ") + reason, reason);
        refusal.packageError = package.failure.error;
        return refusal;
    }
    const sis::Result<std::size_t> index = sis::findTheme(package.value);
    if (!index.ok()) {
        ThemeFile refusal =
            refused(ThemeFile::Failure::BadPackage, packageError(index.failure), packageError(index.failure));
        refusal.packageError = index.failure.error;
        for (const sis::File& file : package.value.files) {
            if (sis::isInstalled(file))
                refusal.packageFiles << QString::fromStdString(file.destination);
        }
        return refusal;
    }
    const sis::File& file = package.value.files[index.value];
    ThemeFile theme;
    theme.bytes = QByteArray(reinterpret_cast<const char*>(file.data.data()), static_cast<qsizetype>(file.data.size()));
    theme.fromPackage = true;
    theme.packagePath = QString::fromStdString(file.destination);
    for (const std::string& warning : package.value.warnings)
        theme.warnings << QString::fromStdString(warning);
    return theme;
}

// Reads up to `limit` bytes, expecting `expected`; a file that grew since
// its size was taken is read on, so the caller sees that it passed a bound.
// The buffer is sized from the file, not from the limit: a buffer of the
// limit would be mapped and unmapped for every theme, and in a batch each
// such change of the process's memory map stalls every other thread's reads.
// It is zero-filled before the reading, so its pages are taken in here and
// not by the kernel's copy, which would wait on that map lock too.
QByteArray readAtMost(QFile& file, qint64 expected, qint64 limit)
{
    QByteArray bytes(std::clamp<qint64>(expected + 1, 1, limit), '\0');
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min<qint64>(limit, bytes.size() * 2));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

bool isPackageFileName(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("sis"), Qt::CaseInsensitive) == 0;
}

ThemeFile readThemeFile(const QString& path)
{
    const QFileInfo info(path);
    // "theme.mbm/" would read as missing, though the file is there.
    if (path.endsWith(QLatin1Char('/')) && !info.isDir())
        return refused(ThemeFile::Failure::NotAFile,
                       QStringLiteral("the name ends in \"/\", so it names a folder, not a theme file"));
    if (!info.exists()) {
        // Only a name that leads nowhere is missing; a folder on the way we
        // may not enter, or a loop of links, is a file we cannot read.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(files::toPath(path), error);
        if (status.type() != std::filesystem::file_type::not_found && error) {
            const QString reason = QString::fromStdString(error.message());
            ThemeFile refusal = refused(ThemeFile::Failure::CannotRead,
                                        QStringLiteral("cannot read the theme file: %1").arg(reason), reason);
            refusal.systemError = error;
            return refusal;
        }
        return refused(ThemeFile::Failure::Missing, QStringLiteral("the theme file does not exist"));
    }
    if (!info.isFile())
        return refused(ThemeFile::Failure::NotAFile, QStringLiteral("the theme is not a file"));
    auto tooLarge = [](qint64 size) {
        ThemeFile theme = refused(ThemeFile::Failure::TooLarge,
                                  QStringLiteral("the file is larger than any theme (%1 bytes; at most %2)")
                                      .arg(size)
                                      .arg(maxThemeFileSize));
        theme.size = size;
        return theme;
    };
    if (info.size() > maxThemeFileSize)
        return tooLarge(info.size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const int cause = errno;
        ThemeFile refusal = refused(ThemeFile::Failure::CannotRead,
                                    QStringLiteral("cannot read the theme file: %1").arg(file.errorString()),
                                    file.errorString());
        refusal.systemError = std::error_code(cause, std::generic_category());
        return refusal;
    }
    const QByteArray bytes = readAtMost(file, info.size(), maxThemeFileSize + 1);
    if (bytes.size() > maxThemeFileSize)
        return tooLarge(bytes.size());
    if (file.error() != QFileDevice::NoError)
        return refused(ThemeFile::Failure::CannotRead,
                       QStringLiteral("cannot read the theme file: %1").arg(file.errorString()), file.errorString());
    ThemeFile theme;
    if (isPackageFileName(path))
        theme = themeOfPackage(bytes);
    else
        theme.bytes = bytes;
    theme.size = info.size();
    return theme;
}
