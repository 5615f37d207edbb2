// SPDX-License-Identifier: GPL-3.0-or-later
// The roles a theme's bitmaps play in the skin, the size each role wants, and
// the rule that picks a theme's bitmaps for the roles by their size.
#pragma once

#include "skin/picturenumbers.h"

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// Top area, background, bottom bar, then the twelve icon slots in slot order
// (small icons of folders 1 ... 6, large icons of folders 1 ... 6).
inline constexpr int roleCount = 15;

enum class RoleKind { TopArea, Background, BottomBar, SmallIcon, LargeIcon };

struct Role {
    RoleKind kind;
    int folder = 0;  // 0 ... 5 for the icons
};

// Role 0 ... 14 in the order above.
Role roleAt(int index);

// The size a role's bitmap has in a theme made for the screen.
QSize roleSize(RoleKind kind);

// "top area", "small icon", ... for listings.
QString roleKindName(RoleKind kind);

// "top area", "small icon 3", ... for messages.
QString roleName(const Role& role);

// The role whose size `size` is, if any ("the role its size fits").
std::optional<RoleKind> roleFittingSize(QSize size);

// The name the window's unpack gives bitmap `index` (0-based): three digits
// at least, "001" ... "1039".
QString pictureNumberName(int index);

// The 0-based bitmap a picture number names, when it is one of those names.
std::optional<int> pictureIndex(const QString& number);

// The number of `role` in `numbers`, and setting it.
QString numberOfRole(const PictureNumbers& numbers, int role);
void setNumberOfRole(PictureNumbers& numbers, int role, const QString& number);

// What the pick needs of a bitmap.
struct BitmapShape {
    QSize size;
    bool colour = true;  // grey bitmaps (1 or 8 bits) are masks
};

struct PickResult {
    PictureNumbers numbers;
    std::vector<int> changedRoles;   // roles that got another number
    std::vector<int> unfilledRoles;  // roles with no fitting bitmap; their number stays
};

// Picking by size. Only colour bitmaps count. A role keeps its number when it
// names a colour bitmap of exactly the role's size, or when `fixed` says its
// number was chosen by hand (then it counts as fitting, whatever its size);
// every other role, in role order, takes the first bitmap in file order of
// exactly its size that no other role holds; a role with no such bitmap
// keeps its number.
PickResult pickBySize(const std::vector<BitmapShape>& bitmaps, const PictureNumbers& current,
                      const std::vector<bool>& fixed = {});

// Whether the number of `role` names a colour bitmap of the role's size.
bool roleFits(const std::vector<BitmapShape>& bitmaps, const PictureNumbers& numbers, int role);
