#include "app/messages.h"

#include "converter/converterrunner.h"
#include "export/packaging.h"

QString converterFailureText(const ConverterResult& result)
{
    static const ConverterFailurePhrases phrases{
        QStringLiteral("конвертер не удалось запустить"),
        QStringLiteral("конвертер завершился аварийно"),
        QStringLiteral("конвертер завершился с кодом %1"),
    };
    return converterFailureReason(result, phrases);
}

QString describePackFailure(const PackFailure& failure)
{
    return QStringLiteral("Не удалось создать %1: %2").arg(failure.output, converterFailureText(failure.result));
}
