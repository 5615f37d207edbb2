// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/printable.h"

#include <QList>
#include <QStringDecoder>

QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // By code point, so that a format character outside the first plane (a
    // tag, which can carry hidden text) is seen whole, not as two halves;
    // walked in place, since a copy of the text as code points is one more
    // allocation where memory may be short (Qt wrote through a failed one).
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        const bool pair = unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(unit, text.at(i + 1)) : unit.unicode();
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            out += c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += unit;
            if (pair)
                out += text.at(i + 1);
        }
        if (pair)
            ++i;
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
