// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/converterprogram.h"

// Joins folder and name with a forward slash, which Qt also takes on Windows; the platform is
// chosen at compile time.
QString converterProgram(const QString& programDir)
{
#ifdef Q_OS_WIN
    return programDir + QStringLiteral("/bmconv.exe");
#else
    return programDir + QStringLiteral("/bmconv");
#endif
}
