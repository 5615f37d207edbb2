// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/printable.h"

#include <QList>
#include <QStringDecoder>

QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // By code point, so that a format character outside the first plane (a
    // tag, which can carry hidden text) is seen whole, not as two halves.
    for (const uint c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            out += c < 0x100 ? QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u{%1}").arg(c, 4, 16, QLatin1Char('0'));
        } else {
            const char32_t point = c;
            out += QString::fromUcs4(&point, 1);
        }
    }
    return out;
}

bool isUtf8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

QString printableBytes(std::string_view bytes)
{
    QString ascii;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        ascii += value < 0x80 ? QString(QLatin1Char(byte)) : QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return printable(ascii);
}
