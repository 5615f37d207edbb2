// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder in a temporary directory, with the workspace folders, and
// the small synthetic pictures the import and export tests are built from.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class TestWorkspace {
public:
    TestWorkspace()
    {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("Nokia"));
        root.mkpath(QStringLiteral("Siemens/Menu"));
    }

    QString programDir() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    bool exists(const QString& relative) const { return QFile::exists(path(relative)); }

    // Writes "Nokia/<number>.bmp" as the converter's unpacking would.
    void writeNokia(const QString& number, const QImage& picture) const
    {
        QVERIFY(picture.save(path(QStringLiteral("Nokia/") + number + QStringLiteral(".bmp")), "BMP"));
    }

    QByteArray bytes(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeBytes(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QImage image(const QString& relative) const
    {
        return QImage(path(relative)).convertToFormat(QImage::Format_RGB32);
    }

private:
    QTemporaryDir dir_;
};

// A picture whose every pixel is the colour `at` gives it.
inline QImage pattern(int width, int height, const std::function<QRgb(int x, int y)>& at)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, 0xFF000000u | at(x, y));
    return image;
}

inline QImage solid(int width, int height, QRgb colour)
{
    return pattern(width, height, [colour](int, int) { return colour; });
}

// The first pixel where the two regions differ, as "(x, y): got vs wanted";
// empty when they are equal.
inline QString firstDifference(const QImage& got, QRect gotRect, const QImage& wanted, QPoint wantedAt)
{
    for (int y = 0; y < gotRect.height(); ++y) {
        for (int x = 0; x < gotRect.width(); ++x) {
            const QRgb a = got.pixel(gotRect.x() + x, gotRect.y() + y) & RGB_MASK;
            const QRgb b = wanted.pixel(wantedAt.x() + x, wantedAt.y() + y) & RGB_MASK;
            if (a != b)
                return QStringLiteral("(%1, %2): %3 vs %4")
                    .arg(gotRect.x() + x).arg(gotRect.y() + y)
                    .arg(a, 6, 16, QLatin1Char('0')).arg(b, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}
