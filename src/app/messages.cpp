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

QString themeFileTooLarge(const QString& file, qint64 size, qint64 limit)
{
    constexpr qint64 mebibyte = qint64(1) << 20;
    return QStringLiteral("Файл %1 слишком большой для темы Nokia: %2 МБ, допустимо не более %3 МБ")
        .arg(file)
        .arg((size + mebibyte - 1) / mebibyte)
        .arg(limit / mebibyte);
}
