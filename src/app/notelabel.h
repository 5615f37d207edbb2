// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's note: wrapped onto the lines it has room for, and cut
// with "…" where even those are too few (the bar's tooltip keeps all of it).
#pragma once

#include <QLabel>

class NoteLabel : public QLabel {
    Q_OBJECT
public:
    // `lines`: how many lines of the label's font it is high.
    explicit NoteLabel(int lines, QWidget* parent = nullptr);

    void setNote(const QString& note);
    QString note() const { return note_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    bool fitsWhole(const QString& text) const;

    QString note_;
};
