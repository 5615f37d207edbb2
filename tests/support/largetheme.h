// SPDX-License-Identifier: GPL-3.0-or-later
// A theme of 140 bitmaps whose chosen pictures are 2048 x 2048 at 32 bits,
// the largest a skin takes, each a run-length stream of one colour (128 KiB
// of file for 16 MiB of pixels); the others are 8 x 8.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace largetheme {

inline void append32(QByteArray& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(static_cast<char>(value >> (8 * i)));
}

inline QByteArray record(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t compression,
                         const QByteArray& data)
{
    QByteArray bytes;
    for (const std::uint32_t field :
         {40 + std::uint32_t(data.size()), 40u, width, height, 0u, 0u, bits, 1u, 0u, compression})
        append32(bytes, field);
    return bytes + data;
}

// `largeNumbers`: picture numbers, counted from 1 as a theme's are.
inline QByteArray themeWithLargestPictures(std::initializer_list<int> largeNumbers)
{
    const QByteArray runs = QByteArray("\x7f\x10\x20\x30", 4).repeated(2048 * 2048 / 128);
    const QByteArray large = record(2048, 2048, 32, 5, runs);
    const QByteArray small = record(8, 8, 16, 0, QByteArray(16 * 8, '\x55'));
    QByteArray body;
    std::vector<std::uint32_t> offsets;
    for (int number = 1; number <= 140; ++number) {
        offsets.push_back(20 + std::uint32_t(body.size()));
        bool isLarge = false;
        for (const int chosen : largeNumbers)
            isLarge = isLarge || chosen == number;
        body += isLarge ? large : small;
    }
    QByteArray theme;
    for (const std::uint32_t field : {0x10000037u, 0x10000042u, 0u, 0x47396439u, 20 + std::uint32_t(body.size())})
        append32(theme, field);
    theme += body;
    append32(theme, std::uint32_t(offsets.size()));
    for (const std::uint32_t offset : offsets)
        append32(theme, offset);
    return theme;
}

}  // namespace largetheme
