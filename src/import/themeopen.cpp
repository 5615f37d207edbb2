// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/themeopen.h"

#include "converter/programpaths.h"
#include "files/qtpath.h"
#include "files/write.h"
#include "import/unpack.h"

#include <QFile>
#include <QFileInfo>

#include <span>

namespace {

// Decides how an opened theme enters the program folder, and writes it there. planThemeOpen
// derives the name, builds the target path from it and compares the file found there with the new
// bytes, changing nothing on disk. The caller acts on the plan, and writeOpenedTheme then writes
// to its target without looking at the action again, so the user's consent must be settled before
// that call.
bool isNameTheSaveWrites(const QString& name)
{
    static const QString written[] = {QStringLiteral("EidPic"), QStringLiteral("Backgroundimage"),
                                      QStringLiteral("Menu_Folders")};
    for (const QString& taken : written) {
        if (name.compare(taken, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool sameContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Comparing sizes first tells files of different length apart without reading them.
    if (file.size() != content.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == content;
}

}  // namespace

QString themeNameForFile(const QString& fileName)
{
    QString name = QFileInfo(fileName).completeBaseName();
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    // Tested after the control characters are replaced. "EidPic.sis" becomes "EidPic-theme", and
    // "A.mbm" becomes "A-theme" because one character is too short.
    if (isNameTheSaveWrites(name) || !isThemeNameLongEnough(name) || !isThemeNameSafe(name))
        name += themeNameSuffix;
    return name;
}

QString typedThemeName(const QString& typed)
{
    // "Nature.MBM" gives "Nature"; a bare ".mbm" is kept, as cutting it would leave nothing.
    if (typed.endsWith(QStringLiteral(".mbm"), Qt::CaseInsensitive) && typed.size() > 4)
        return typed.chopped(4);
    return typed;
}

ThemeOpenPlan planThemeOpen(const QString& programDir, const QString& fileName, const QByteArray& content)
{
    ThemeOpenPlan plan;
    plan.name = themeNameForFile(fileName);
    plan.target = themeSourcePath(programDir, plan.name);
    if (!QFileInfo::exists(plan.target))
        plan.action = ThemeOpenPlan::Action::Copy;
    else if (sameContent(plan.target, content))
        plan.action = ThemeOpenPlan::Action::AlreadyThere;
    else
        plan.action = ThemeOpenPlan::Action::AskBeforeReplace;
    return plan;
}

QString writeOpenedTheme(const ThemeOpenPlan& plan, const QByteArray& content)
{
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.constData()),
                                 static_cast<std::size_t>(content.size()));
    const std::error_code error = files::writeFileAtomic(files::toPath(plan.target), bytes);
    return error ? QString::fromStdString(error.message()) : QString();
}
