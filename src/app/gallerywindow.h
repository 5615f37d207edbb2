// SPDX-License-Identifier: GPL-3.0-or-later
// "Картинки темы": every bitmap of the last loaded theme as a scrolling grid
// of thumbnails, a larger view of the selected one, and the commands that
// give it a role in the skin. It only asks; the main window assigns.
#pragma once

#include "app/gallerymodel.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;

class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    explicit GalleryWindow(QWidget* parent = nullptr);

    GalleryModel& model() { return model_; }
    QListView* view() const { return view_; }

    // Selects the bitmap of `number` (when the theme has it) and, for an icon
    // role, preselects that slot for the icon button.
    void showRole(int role, const QString& number);
    QString selectedNumber() const;

    // The user's Russian name of a role, for buttons and menus.
    static QString roleTitle(int role);

    // Assigns the selected bitmap to `role`, as the buttons and the context menu do.
    void assignSelected(int role);

    // The context menu of a thumbnail: one action per role.
    std::unique_ptr<QMenu> contextMenu();

signals:
    void assignRequested(int role, const QString& number);
    void pickBySizeRequested();

private:
    void buildLayout();
    QWidget* buildDetailPanel();
    void showSelected();
    void showContextMenu(const QPoint& position);
    void updateActions();

    GalleryModel model_;
    QListView* view_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* details_ = nullptr;
    QPushButton* topButton_ = nullptr;
    QPushButton* backgroundButton_ = nullptr;
    QPushButton* bottomButton_ = nullptr;
    QComboBox* iconSlot_ = nullptr;
    QPushButton* iconButton_ = nullptr;
    QPushButton* pickButton_ = nullptr;
};
