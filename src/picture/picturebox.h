// SPDX-License-Identifier: GPL-3.0-or-later
// The picture box: a drawing surface over an in-memory raster.
//
// It keeps a background colour, an assigned Picture painted at (0, 0) and the
// persistent Image (background, then Picture clipped to the box, then whatever
// was drawn since). Nothing here knows a widget, so the window and the
// headless conversion compose pictures with the very same code.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <system_error>

#include <optional>

// The resolution every saved picture carries, 96 dots per inch. The converter
// turns it into the twips of each packed bitmap, so it is fixed here rather
// than taken from the screen: the window and the command line pack the same
// bytes.
inline constexpr int pictureDotsPerMetre = 3780;

class PictureBox {
public:
    // The face colour of controls without a stated background.
    static QColor defaultFaceColor();

    explicit PictureBox(int width = 0, int height = 0, QColor backColor = defaultFaceColor());

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    QSize size() const { return image_.size(); }
    // Resizing keeps what was drawn (clipped); new area shows the background.
    void setWidth(int width);
    void resize(int width, int height);

    QColor backColor() const { return backColor_; }

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on) { autoSize_ = on; }

    // Assigning a Picture redraws the Image from background and picture; with
    // auto-size the box takes the picture's size first.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // Cls: the Image becomes the background with the Picture on it.
    void cls();

    // Paints `source` at natural size with its top-left at (x, y); negative
    // offsets crop it and everything outside the box is clipped.
    void draw(const QImage& source, int x, int y);
    // Paints `source` stretched to w x h at (x, y), smoothly (bilinear).
    void drawStretched(const QImage& source, int x, int y, int w, int h);

    // Colour of the Image at (x, y) as 0xRRGGBB; 0 outside the box.
    QRgb pixel(int x, int y) const;
    // Writes one pixel; outside the box it is ignored.
    void setPixel(int x, int y, QRgb color);

    const QImage& image() const { return image_; }

    // Writes the Image as a 24-bit BMP at 96 dpi, replacing any file of
    // that name. On failure `why`, when given, receives the system's reason.
    bool save(const QString& path, std::error_code* why = nullptr) const;

    // Reads a picture file; nullopt when it is missing or unreadable.
    static std::optional<QImage> loadPicture(const QString& path);
    // Whether a picture of `size` is past what loadPicture reads (the
    // reader's allocation limit, at four bytes a pixel).
    static bool isTooLargeToLoad(QSize size);

private:
    void redraw();

    QImage image_;
    QImage picture_;
    QColor backColor_;
    bool autoSize_ = false;
};
