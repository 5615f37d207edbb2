// SPDX-License-Identifier: GPL-3.0-or-later
// The window's two fonts. The layout is made for Tahoma; where it is not
// installed, DejaVu Sans (which has Cyrillic) stands in at sizes that keep
// every caption inside its control, since it runs wider.
#pragma once

#include <QFont>

// Controls without a stated font.
QFont windowFont();
// "Tahoma 9.75 pt": the blue captions and the menu folder names.
QFont captionFont();
