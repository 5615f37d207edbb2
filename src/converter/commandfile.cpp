#include "converter/commandfile.h"

#include "mbm/mbm.h"

#include <QFile>

#include <filesystem>
#include <span>

QByteArray commandFileBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    return bytes;
}

bool writeCommandFile(const QString& path, const QStringList& lines)
{
    const QByteArray bytes = commandFileBytes(lines);
#ifdef Q_OS_WIN
    const std::filesystem::path target(path.toStdWString());
#else
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
#endif
    // Scratch files read once by the converter: replaced atomically, not forced to disk.
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    return mbm::writeFileAtomic(target, data).error == mbm::Error::Ok;
}
