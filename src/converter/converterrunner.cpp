#include "converter/converterrunner.h"

QString converterFailureReason(const ConverterResult& result)
{
    const QString line = result.errorLine.trimmed();
    if (!line.isEmpty())
        return line;
    if (!result.started)
        return QStringLiteral("конвертер не удалось запустить");
    if (result.crashed)
        return QStringLiteral("конвертер завершился аварийно");
    return QStringLiteral("конвертер завершился с кодом %1").arg(result.exitCode);
}
