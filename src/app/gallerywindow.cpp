// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/gallerywindow.h"

#include "picture/picturebox.h"
#include "skin/iconslots.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows a theme's bitmaps as a grid of thumbnails beside a panel with a larger preview, details
// and buttons that give the selected bitmap to a role. The grid's current index is the one
// selection that the preview, the buttons and the context menu share. A change of the current
// index or a model reset leads to showSelected, which refreshes the panel and ends in
// updateActions. Nothing is assigned here: the window emits assignRequested or pickBySizeRequested
// and leaves the work to the receiver.
constexpr int firstIconRole = 3;
// The larger view shows a picture at up to twice its size within this box.
constexpr int previewEdge = 200;

// The result carries its own leading comma, so the details line can append it directly and an
// empty name leaves nothing dangling. Names other than "none" are shown as they came.
QString compressionText(const QString& compression)
{
    if (compression.isEmpty())
        return {};
    if (compression == QLatin1String("none"))
        return QStringLiteral(", без сжатия");
    return QStringLiteral(", сжатие ") + compression;
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("GalleryWindow"));
    setWindowTitle(QStringLiteral("Картинки темы"));
    buildLayout();
    resize(760, 520);
    // Must follow buildLayout, which makes the buttons; with no rows yet, it starts them all
    // disabled.
    updateActions();
}

QString GalleryWindow::roleTitle(int role)
{
    const Role r = roleAt(role);
    // No default label, so a compiler can warn when RoleKind gains a value that has no title here.
    switch (r.kind) {
    case RoleKind::TopArea: return QStringLiteral("Верхушка 176×44");
    case RoleKind::Background: return QStringLiteral("Фон 176×144");
    case RoleKind::BottomBar: return QStringLiteral("Нижняя панель 176×20");
    // Folders count from 0 in the role and from 1 in the title: folder 0 reads "папка 1".
    case RoleKind::SmallIcon: return QStringLiteral("Иконка 42×29, папка %1").arg(r.folder + 1);
    case RoleKind::LargeIcon: return QStringLiteral("Иконка 44×44, папка %1").arg(r.folder + 1);
    }
    return {};
}

void GalleryWindow::buildLayout()
{
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("thumbnails"));
    view_->setViewMode(QListView::IconMode);
    view_->setResizeMode(QListView::Adjust);
    view_->setMovement(QListView::Static);
    view_->setUniformItemSizes(true);
    // Lays out in slices, so a theme of a thousand bitmaps opens at once.
    view_->setLayoutMode(QListView::Batched);
    view_->setBatchSize(64);
    view_->setIconSize(QSize(GalleryModel::thumbnailEdge, GalleryModel::thumbnailEdge));
    // Room for three lines under each thumbnail: number, size, role.
    view_->setGridSize(GalleryModel::itemSize() + QSize(4, 4));
    view_->setWordWrap(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setModel(&model_);
    // Has to come after setModel, which gives the view the selection model connected here; setting
    // another model later would leave this connection behind.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showSelected(); });
    connect(view_, &QListView::customContextMenuRequested, this, &GalleryWindow::showContextMenu);
    // A reset clears the current index without emitting currentChanged, so without this the panel
    // would go on showing a bitmap of the previous entries.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { showSelected(); });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addWidget(buildDetailPanel());
}

QWidget* GalleryWindow::buildDetailPanel()
{
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    preview_ = new QLabel(panel);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setFixedSize(previewEdge, previewEdge);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    details_ = new QLabel(panel);
    details_->setObjectName(QStringLiteral("details"));

    // Title and click handler take the same role number, so a button cannot name one role and
    // assign another. The role is captured by value because the click comes long after this call
    // has returned.
    auto roleButton = [this, panel](int role) {
        auto* button = new QPushButton(roleTitle(role), panel);
        connect(button, &QPushButton::clicked, this, [this, role] { assignSelected(role); });
        return button;
    };
    topButton_ = roleButton(0);
    backgroundButton_ = roleButton(1);
    bottomButton_ = roleButton(2);
    iconSlot_ = new QComboBox(panel);
    iconSlot_->setObjectName(QStringLiteral("iconSlot"));
    // Each item's index is its role less firstIconRole, which showRole relies on: role 3 sits at
    // index 0, role 5 at index 2. The role itself is stored as item data.
    for (int role = firstIconRole; role < roleCount; ++role)
        iconSlot_->addItem(roleTitle(role), role);
    iconButton_ = new QPushButton(QStringLiteral("Назначить иконкой"), panel);
    // The slot is read at the click, not when connecting, so the choice made last counts.
    connect(iconButton_, &QPushButton::clicked, this,
            [this] { assignSelected(iconSlot_->currentData().toInt()); });
    pickButton_ = new QPushButton(QStringLiteral("Подобрать по размеру"), panel);
    pickButton_->setObjectName(QStringLiteral("pickBySize"));
    pickButton_->setToolTip(QStringLiteral("Каждой роли, чья картинка не подходит по размеру, дать первую "
                                           "свободную цветную картинку нужного размера"));
    connect(pickButton_, &QPushButton::clicked, this, &GalleryWindow::pickBySizeRequested);

    column->addWidget(preview_);
    column->addWidget(details_);
    column->addWidget(topButton_);
    column->addWidget(backgroundButton_);
    column->addWidget(bottomButton_);
    column->addWidget(iconSlot_);
    column->addWidget(iconButton_);
    column->addStretch();
    column->addWidget(pickButton_);
    return panel;
}

// Only prepares the choice, assigning nothing. A role below firstIconRole, -1 included, leaves the
// icon slot as it was, and a number the model lacks keeps the current selection.
void GalleryWindow::showRole(int role, const QString& number)
{
    if (role >= firstIconRole)
        iconSlot_->setCurrentIndex(role - firstIconRole);
    const int row = model_.rowOfNumber(number);
    if (row >= 0) {
        const QModelIndex index = model_.index(row);
        view_->setCurrentIndex(index);
        view_->scrollTo(index);
    }
}

QString GalleryWindow::selectedNumber() const
{
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? current.data(GalleryModel::NumberRole).toString() : QString();
}

void GalleryWindow::assignSelected(int role)
{
    const QString number = selectedNumber();
    // With no current thumbnail the number is empty and the request is dropped, so receivers need
    // not handle that case.
    if (!number.isEmpty())
        emit assignRequested(role, number);
}

namespace {

// Why a bitmap has no preview: past the size a picture may be read at, or
// not readable at all.
QString unshownText(QSize size)
{
    if (PictureBox::isTooLargeToLoad(size))
        return QStringLiteral("слишком велика (%1 x %2)").arg(size.width()).arg(size.height());
    return QStringLiteral("не читается");
}

}  // namespace

void GalleryWindow::showSelected()
{
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) {
        preview_->clear();
        details_->clear();
        // Needed before this early return too: losing the selection has to disable the assign
        // buttons.
        updateActions();
        return;
    }
    const GalleryEntry& item = model_.entry(current.row());
    const QImage picture = model_.picture(current.row());
    // A null picture has zero width and height, so no ratio is taken from it. Otherwise the
    // tighter side decides, which keeps the whole picture inside the box.
    const double fit = picture.isNull() ? 1.0
                                        : std::min(double(previewEdge) / picture.width(),
                                                   double(previewEdge) / picture.height());
    // Small pictures stop at twice their size: 42×29 would fit at about 4.7, but is shown at 2 as
    // 84×58.
    const double scale = std::min(fit, 2.0);
    // The floor of 1 keeps very thin pictures visible: 1000×2 scales by 0.2 to 200×0.4, which
    // would truncate to no height at all.
    if (!picture.isNull())
        preview_->setPixmap(QPixmap::fromImage(picture.scaled(std::max(1, int(picture.width() * scale)),
                                                              std::max(1, int(picture.height() * scale)),
                                                              Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    else
        preview_->setText(unshownText(item.size));
    details_->setText(QStringLiteral("Картинка %1\n%2×%3, %4 бит, %5%6")
                          .arg(item.number)
                          .arg(item.size.width())
                          .arg(item.size.height())
                          .arg(item.depth)
                          .arg(item.colour ? QStringLiteral("цветная") : QStringLiteral("серая (маска)"))
                          .arg(compressionText(item.compression)));
    updateActions();
}

// The thumbnail under the pointer becomes current first, because the menu's actions assign
// whatever is current when they run. A click beside the thumbnails opens no menu.
void GalleryWindow::showContextMenu(const QPoint& position)
{
    const QModelIndex index = view_->indexAt(position);
    if (!index.isValid())
        return;
    view_->setCurrentIndex(index);
    // The position is in viewport coordinates, so it is mapped through the viewport. The temporary
    // menu lives until exec returns, after the user has chosen or dismissed it.
    contextMenu()->exec(view_->viewport()->mapToGlobal(position));
}

// The caller owns the menu although the window is its parent; deleting it also takes it off the
// window's children.
std::unique_ptr<QMenu> GalleryWindow::contextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    for (int role = 0; role < roleCount; ++role) {
        if (role == firstIconRole)
            menu->addSeparator();
        menu->addAction(roleTitle(role), this, [this, role] { assignSelected(role); });
    }
    return menu;
}

// Assigning needs a current thumbnail, while picking by size works on the whole theme and needs
// only one row or more.
void GalleryWindow::updateActions()
{
    const bool selected = view_->currentIndex().isValid();
    for (QPushButton* button : {topButton_, backgroundButton_, bottomButton_, iconButton_})
        button->setEnabled(selected);
    pickButton_->setEnabled(model_.rowCount() > 0);
}
