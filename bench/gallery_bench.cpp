// SPDX-License-Identifier: GPL-3.0-or-later
// The theme's pictures window on a theme of 1039 bitmaps: the time from
// handing it the entries to its first painted frame, the longest frame while
// scrolling through the whole grid, and the memory the thumbnails take.
//   gallery_bench [--platform offscreen]
#include "app/gallerywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QScrollBar>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int bitmapCount = 1039;

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Sizes as a real theme mixes them: screen pictures, icons, masks, strips.
std::vector<GalleryEntry> syntheticTheme()
{
    const QSize sizes[] = {{176, 44}, {176, 144}, {176, 20}, {42, 29}, {44, 44}, {13, 13}, {174, 8}, {88, 60}};
    std::vector<GalleryEntry> entries;
    for (int k = 0; k < bitmapCount; ++k) {
        const QSize size = sizes[k % 8];
        entries.push_back({QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0')), size, k % 5 == 4 ? 1 : 16,
                           k % 5 != 4, {}});
    }
    return entries;
}

// Pictures made on demand, as reading an unpacked BMP would.
std::optional<QImage> drawPicture(const std::vector<GalleryEntry>& entries, const QString& number)
{
    const int index = number.toInt() - 1;
    QImage image(entries[static_cast<size_t>(index)].size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(QRandomGenerator::global()->generate()));
    return image;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::vector<GalleryEntry> entries = syntheticTheme();
    const long before = residentKiB();

    QElapsedTimer timer;
    timer.start();
    GalleryWindow window;
    window.model().setEntries(entries, [&entries](const QString& n) { return drawPicture(entries, n); });
    window.show();
    window.view()->viewport()->repaint();
    QCoreApplication::processEvents();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;

    QScrollBar* bar = window.view()->verticalScrollBar();
    double worstFrameMs = 0;
    int frames = 0;
    for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep() / 4)) {
        timer.restart();
        bar->setValue(value);
        window.view()->viewport()->repaint();
        QCoreApplication::processEvents();
        worstFrameMs = std::max(worstFrameMs, double(timer.nsecsElapsed()) / 1e6);
        ++frames;
    }
    // Every thumbnail has been drawn once by now.
    for (int row = 0; row < window.model().rowCount(); ++row)
        window.model().data(window.model().index(row), Qt::DecorationRole);
    const long after = residentKiB();

    std::printf("gallery of %d bitmaps: open to first frame %.1f ms (target < 200 ms)\n", bitmapCount, openMs);
    std::printf("scrolling: %d frames, longest %.1f ms (16.7 ms is one frame at 60 Hz)\n", frames, worstFrameMs);
    std::printf("memory with every thumbnail made: %.1f MB more than before opening (target < 50 MB)\n",
                double(after - before) / 1024.0);
    return 0;
}
