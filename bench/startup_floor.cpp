// SPDX-License-Identifier: GPL-3.0-or-later
// A program that does nothing, built twice for batch.sh: once linking Qt Gui
// as skinbridge does, once with the C++ library alone. Their start-ups are the
// floors under the batch's figure: what loading the libraries costs before
// any of our code runs, and what a conversion without Qt would start in.
#ifdef FLOOR_WITH_QT_GUI
#include <QImage>
#endif

int main(int argc, char**)
{
#ifdef FLOOR_WITH_QT_GUI
    // Never true; it keeps a use of Qt Gui, so the library stays needed.
    if (argc > 1000)
        return QImage(1, 1, QImage::Format_RGB32).width();
#endif
    return argc > 1000 ? 1 : 0;
}
