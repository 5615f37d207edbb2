#include "converter/programpaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The entry of `dir` whose name equals `name` ignoring case, or `name` itself.
QString matchCase(const QString& dir, const QString& name)
{
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

}  // namespace

QString programPath(const QString& programDir, QStringView literal)
{
    QString path = programDir;
    const auto parts = literal.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QStringView part : parts) {
        path += QLatin1Char('/');
        path += matchCase(path.chopped(1), part.toString());
    }
    return path;
}

bool isPlainFileName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    if (name.contains(u"..") || (name.size() >= 2 && name[1] == u':'))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
