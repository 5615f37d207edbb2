// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/printable.h"

#include <QStringDecoder>

// Escapes by Unicode category, with two hex digits below 0x100 and at least four in braces above;
// printableBytes() reuses this for control bytes.
QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            out += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

bool isUtf8(std::string_view bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: converting to QString runs it, so hasError() means nothing before
    // this.
    const QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

QString printableBytes(std::string_view bytes)
{
    QString ascii;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // Control bytes pass through here for printable() to escape; bytes 0xc3 0xa9 become
        // "\xc3\xa9".
        ascii += value < 0x80 ? QString(QLatin1Char(byte)) : QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return printable(ascii);
}
