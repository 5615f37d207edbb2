// SPDX-License-Identifier: GPL-3.0-or-later

#include "converter/inprocessrunner.h"

#include "bmconv/bmconv.h"
#include "files/qtpath.h"

#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> toStdArguments(const QStringList& arguments)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(arguments.size()));
    for (const QString& argument : arguments)
        result.push_back(argument.toStdString());
    return result;
}

// Searches from the end, so trailing line ends and blank lines are passed over; trimming also
// drops the CR of a CR LF. "a\r\nb\r\n\n" gives "b".
QString lastLine(const std::string& text)
{
    const QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

}  // namespace

void InProcessRunner::start(const QString& /*program*/, const QStringList& arguments,
                            const QString& workingDir, Done done)
{
    ConverterResult result;
    // Set before the call, as there is no process that could fail to start: a throw then reads as
    // a crash, not as a failed start.
    result.started = true;
    std::ostringstream out;
    std::ostringstream err;
    try {
        result.exitCode = bmconv::run(toStdArguments(arguments), files::toPath(workingDir), out, err);
        result.errorLine = lastLine(err.str());
    } catch (const std::exception& e) {
        // A run that throws is the in-process form of a crash: report it the
        // same way a dead converter process would be reported.
        result.crashed = true;
        // The code is already set if the throw came while reading the error text, so it is put
        // back to -1.
        result.exitCode = -1;
        result.errorLine = QStringLiteral("bmconv: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    // Called outside the try block, so an exception from the callback is not reported as a
    // converter crash.
    if (done)
        done(result);
}
