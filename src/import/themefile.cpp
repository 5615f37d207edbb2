#include "import/themefile.h"

#include "sis/sis.h"

#include <QFile>
#include <QFileInfo>

#include <span>

namespace {

ThemeFile refused(const QString& error)
{
    ThemeFile theme;
    theme.error = error;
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
    if (!package.ok())
        return refused(QStringLiteral("not a readable installation package: ") + packageError(package.failure));
    const sis::Result<std::size_t> index = sis::findTheme(package.value);
    if (!index.ok())
        return refused(packageError(index.failure));
    const sis::File& file = package.value.files[index.value];
    ThemeFile theme;
    theme.bytes = QByteArray(reinterpret_cast<const char*>(file.data.data()), static_cast<qsizetype>(file.data.size()));
    theme.fromPackage = true;
    theme.packagePath = QString::fromStdString(file.destination);
    for (const std::string& warning : package.value.warnings)
        theme.warnings << QString::fromStdString(warning);
    return theme;
}

}  // namespace

bool isPackageFileName(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("sis"), Qt::CaseInsensitive) == 0;
}

ThemeFile readThemeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return refused(QStringLiteral("the theme file does not exist"));
    if (!info.isFile())
        return refused(QStringLiteral("the theme is not a file"));
    if (info.size() > maxThemeFileSize)
        return refused(QStringLiteral("the file is larger than any theme (%1 bytes; at most %2)")
                           .arg(info.size())
                           .arg(maxThemeFileSize));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("cannot read the theme file: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refused(QStringLiteral("cannot read the theme file: %1").arg(file.errorString()));
    if (isPackageFileName(path))
        return themeOfPackage(bytes);
    ThemeFile theme;
    theme.bytes = bytes;
    return theme;
}
