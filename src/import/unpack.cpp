#include "import/unpack.h"

#include "converter/programpaths.h"
#include "converter/unpackcommand.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Copies in one piece through a temporary file, so a failed copy never
// leaves half a theme under the workspace name.
bool replaceFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return false;
    }
    return out.commit();
}

}  // namespace

bool isThemeNameLongEnough(const QString& name)
{
    return name.size() >= minimumThemeNameLength;
}

bool isThemeNameSafe(const QString& name)
{
    return isPlainFileName(name);
}

QString themeSourcePath(const QString& programDir, const QString& name)
{
    return programPath(programDir, QString(QLatin1Char('\\') + name + QStringLiteral(".mbm")));
}

QString themeWorkspacePath(const QString& programDir)
{
    return programPath(programDir, u"\\Nokia\\temp.mbm");
}

QString unpackCommandPath(const QString& programDir)
{
    return programPath(programDir, u"\\Nokia\\un.txt");
}

bool copyThemeToWorkspace(const QString& programDir, const QString& name)
{
    if (!isThemeNameSafe(name))
        return false;
    return replaceFile(themeSourcePath(programDir, name), themeWorkspacePath(programDir));
}

bool writeUnpackCommand(const QString& programDir)
{
    return writeUnpackCommandFile(unpackCommandPath(programDir));
}

bool isUnpackSuccess(const ConverterResult& result)
{
    return result.started && !result.crashed && (result.exitCode == 0 || result.exitCode == 7);
}
