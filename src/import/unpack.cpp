// SPDX-License-Identifier: GPL-3.0-or-later

#include "import/unpack.h"

#include "converter/programpaths.h"
#include "converter/unpackcommand.h"
#include "files/qtpath.h"
#include "files/write.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Prepares the workspace for one converter run and judges how that run ended. unpackTheme copies
// the theme, writes the command file, clears old bitmaps and starts the runner, and the path
// helpers fix where each file lies. A file step that fails returns through failedAt, while the
// converter's outcome reaches the caller only through the done callback.
UnpackResult failedAt(UnpackStep step)
{
    UnpackResult result;
    result.failed = step;
    return result;
}

// The bitmaps an earlier unpack left, with their alpha companions: the
// converter writes as many as the new theme has, and a theme with fewer
// would otherwise be composed with the pictures of the one before.
void removeUnpackedBitmaps(const QString& programDir)
{
    for (int n = 1; n <= unpackBitmapCount; ++n) {
        const QString bitmap = programPath(programDir, QString(QLatin1Char('\\') + unpackBitmapName(n)));
        QFile::remove(bitmap);
        // Cutting four characters drops the extension, so "x.bmp" gives "x-alpha.bmp". A failed
        // removal is ignored, as many of these names may not exist.
        QFile::remove(bitmap.chopped(4) + QStringLiteral("-alpha.bmp"));
    }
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

bool isUnpackSuccess(const ConverterResult& result)
{
    return result.started && !result.crashed && (result.exitCode == 0 || result.exitCode == 7);
}

UnpackResult unpackTheme(ConverterRunner& runner, const QString& converter, const QString& programDir,
                         const QString& themeSource, UnpackDone done, const std::function<void()>& themeCopied)
{
    const QFileInfo theme(themeSource);
    // Tested before isFile, which is also false for a missing path, so that the two cases report
    // different steps.
    if (!theme.exists())
        return failedAt(UnpackStep::FindTheme);
    if (!theme.isFile())
        return failedAt(UnpackStep::ThemeNotAFile);
    // The returned error code converts to true on failure.
    if (files::copyFileAtomic(files::toPath(themeSource), files::toPath(themeWorkspacePath(programDir))))
        return failedAt(UnpackStep::CopyTheme);
    if (themeCopied)
        themeCopied();
    if (!writeUnpackCommandFile(unpackCommandPath(programDir)))
        return failedAt(UnpackStep::WriteCommandFile);
    // Comes after the file steps, so a failure there keeps the earlier bitmaps, and before the
    // start, so it cannot delete what the new run writes.
    removeUnpackedBitmaps(programDir);
    // The callback owns done and captures nothing else, because it may run after unpackTheme has
    // returned and its reference parameters are gone.
    runner.start(converter, unpackArguments(), programDir,
                 [done = std::move(done)](const ConverterResult& ended) {
                     UnpackResult result;
                     result.failed = isUnpackSuccess(ended) ? UnpackStep::None : UnpackStep::RunConverter;
                     result.converter = ended;
                     if (done)
                         done(result);
                 });
    // An ok result here says only that no file step failed, not that the unpacking worked.
    return {};
}
