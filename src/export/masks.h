// SPDX-License-Identifier: GPL-3.0-or-later
// The one-bit masks of the menu icons, drawn on a white canvas.
#pragma once

#include "picture/picturebox.h"

#include <QString>

#include <system_error>

// Colour of an opaque mask pixel; the converter stores it as black at 1 bit.
inline constexpr QRgb maskInk = 0x010101u;

// Sizes the canvas to width x height and marks in maskInk every slot pixel
// whose colour differs from the slot's pixel (0, 0); the canvas keeps the
// mask until it is cleared.
void drawMask(const PictureBox& slot, PictureBox& canvas, int width, int height);

// Sizes the canvas to width x height, marks in maskInk every slot pixel whose
// colour differs from the slot's pixel (0, 0), saves the canvas to `path` and
// clears it again. The canvas must have a white background. False when the
// save fails (the system's reason in `why`, when given); the canvas is
// cleared then too, so the next mask starts clean.
bool mkMask(const PictureBox& slot, PictureBox& canvas, int width, int height, const QString& path,
            std::error_code* why = nullptr);
