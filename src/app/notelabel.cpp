// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/notelabel.h"

NoteLabel::NoteLabel(int lines, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QStringList sample;
    for (int line = 0; line < lines; ++line)
        sample << QString::number(line);
    setText(sample.join(QLatin1Char('\n')));
    setFixedHeight(sizeHint().height());
    clear();
}

void NoteLabel::setNote(const QString& note)
{
    note_ = note;
    fit();
}

void NoteLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

// Whether `text`, wrapped at blanks, stays inside the label: a word wider
// than the label (a long skin name) runs past its side.
bool NoteLabel::fitsWhole(const QString& text) const
{
    const QRect room = contentsRect();
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// The longest start of the note that fits with "…" after it, found by
// halving: a save's note with a long skin name needs three lines.
void NoteLabel::fit()
{
    setText(note_);
    if (contentsRect().width() <= 0 || fitsWhole(note_))
        return;
    qsizetype fits = 0;
    qsizetype tooLong = note_.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        (fitsWhole(note_.left(middle) + QChar(0x2026)) ? fits : tooLong) = middle;
    }
    setText(note_.left(fits) + QChar(0x2026));
}
