// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/converterrunner.h"

// The converter's own line wins even after a crash; the exit code is quoted only for a run that
// started and ended normally.
QString converterFailureReason(const ConverterResult& result, const ConverterFailurePhrases& phrases)
{
    const QString line = result.errorLine.trimmed();
    if (!line.isEmpty())
        return line;
    if (!result.started)
        return phrases.couldNotStart;
    if (result.crashed)
        return phrases.crashed;
    return phrases.exitedWithCode.arg(result.exitCode);
}
