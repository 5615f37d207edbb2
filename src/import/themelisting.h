// SPDX-License-Identifier: GPL-3.0-or-later
// What a theme holds, bitmap by bitmap, without its pixels: the number the
// window's unpack names each one with, its size, depth, colour or grey,
// compression, and the role its size fits. For `skinbridge list` and for the
// window's gallery of the theme's pictures.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The listing of a multi-bitmap file's bytes; empty `error` on success.
// The whole file is checked, but no pixels are kept.
struct ThemeListing {
    struct Entry {
        QString number;
        int width = 0;
        int height = 0;
        int depth = 0;
        bool colour = true;
        QString compression;
        QString role;  // empty when its size fits none
    };
    std::vector<Entry> entries;
    QString error;
};
ThemeListing listTheme(const QByteArray& bytes);
