// SPDX-License-Identifier: GPL-3.0-or-later
// The failed result of either step of the engine (the theme's pictures, the
// whole conversion): one line naming the theme, the same line without it,
// and for a missing picture the load step as the file road reports it.
#pragma once

#include "skin/stepresult.h"

#include <QString>

#include <utility>

template <class Result, class Failure>
Result failedResult(Failure failure, const QString& themeName, const QString& reason, StepResult step = {})
{
    Result result;
    result.failure = failure;
    result.reason = reason;
    result.error = themeName + QStringLiteral(": ") + reason;
    result.step = std::move(step);
    return result;
}
