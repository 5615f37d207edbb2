// SPDX-License-Identifier: GPL-3.0-or-later

#include "skin/roles.h"

#include "converter/unpackcommand.h"
#include "skin/iconslots.h"
#include "skin/screen.h"

#include <algorithm>

// Ties the fifteen role positions to their kind, size, name and picture number, and chooses
// bitmaps for them by exact size. Positions 0 to 2 are the screen areas; from 3 on, position minus
// 3 is an icon slot that folderCount splits into small or large and a folder. pickBySize rests on
// the others: roleFits takes a role's number from numberOfRole, turns it into an index with
// pictureIndex and compares sizes, and setNumberOfRole stores the choice. The position switches in
// roleAt, numberOfRole and setNumberOfRole must agree.
Role roleAt(int index)
{
    switch (index) {
    case 0: return {RoleKind::TopArea};
    case 1: return {RoleKind::Background};
    case 2: return {RoleKind::BottomBar};
    default: break;
    }
    const int slot = index - 3;
    // With six folders, index 10 gives slot 7: not below 6, so a large icon, and 7 % 6 = 1, the
    // second folder.
    return {slot < folderCount ? RoleKind::SmallIcon : RoleKind::LargeIcon, slot % folderCount};
}

QSize roleSize(RoleKind kind)
{
    switch (kind) {
    case RoleKind::TopArea: return {screenWidth, nokiaTopHeight};
    case RoleKind::Background: return {screenWidth, nokiaBackgroundHeight};
    case RoleKind::BottomBar: return {screenWidth, barHeight};
    case RoleKind::SmallIcon: return smallIconSize;
    case RoleKind::LargeIcon: return largeIconSize;
    }
    return {};
}

QString roleKindName(RoleKind kind)
{
    switch (kind) {
    case RoleKind::TopArea: return QStringLiteral("top area");
    case RoleKind::Background: return QStringLiteral("background");
    case RoleKind::BottomBar: return QStringLiteral("bottom bar");
    case RoleKind::SmallIcon: return QStringLiteral("small icon");
    case RoleKind::LargeIcon: return QStringLiteral("large icon");
    }
    return {};
}

QString roleName(const Role& role)
{
    const bool icon = role.kind == RoleKind::SmallIcon || role.kind == RoleKind::LargeIcon;
    // Folders count from 0 inside and from 1 in messages.
    return icon ? QStringLiteral("%1 %2").arg(roleKindName(role.kind)).arg(role.folder + 1) : roleKindName(role.kind);
}

std::optional<RoleKind> roleFittingSize(QSize size)
{
    for (RoleKind kind : {RoleKind::TopArea, RoleKind::Background, RoleKind::BottomBar, RoleKind::SmallIcon,
                          RoleKind::LargeIcon}) {
        if (roleSize(kind) == size)
            return kind;
    }
    return std::nullopt;
}

QString pictureNumberName(int index)
{
    // Three is the least width, not the greatest: index 4 gives "005", index 1038 gives "1039".
    return QStringLiteral("%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

std::optional<int> pictureIndex(const QString& number)
{
    // Refuses the signs and blanks that toInt would accept. An empty string passes this loop and
    // fails in toInt.
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int n = number.toInt(&ok);
    // Going back to the name refuses other spellings: "5" and "0005" both read as 5, but the name
    // is "005".
    if (!ok || n < 1 || n > unpackBitmapCount || pictureNumberName(n - 1) != number)
        return std::nullopt;
    return n - 1;
}

QString numberOfRole(const PictureNumbers& numbers, int role)
{
    switch (role) {
    case 0: return numbers.top;
    case 1: return numbers.background;
    case 2: return numbers.bottom;
    default: break;
    }
    const int slot = role - 3;
    const QStringList& list = slot < folderCount ? numbers.smallIcons : numbers.largeIcons;
    // value() gives an empty string when the list is too short, which pictureIndex then refuses.
    return list.value(slot % folderCount);
}

void setNumberOfRole(PictureNumbers& numbers, int role, const QString& number)
{
    switch (role) {
    case 0: numbers.top = number; return;
    case 1: numbers.background = number; return;
    case 2: numbers.bottom = number; return;
    default: break;
    }
    const int slot = role - 3;
    QStringList& list = slot < folderCount ? numbers.smallIcons : numbers.largeIcons;
    // Folder 3 in an empty list grows it to four entries, the first three empty.
    while (list.size() <= slot % folderCount)
        list << QString();
    list[slot % folderCount] = number;
}

bool roleFits(const std::vector<BitmapShape>& bitmaps, const PictureNumbers& numbers, int role)
{
    const std::optional<int> index = pictureIndex(numberOfRole(numbers, role));
    if (!index || *index >= static_cast<int>(bitmaps.size()))
        return false;
    const BitmapShape& shape = bitmaps[static_cast<size_t>(*index)];
    return shape.colour && shape.size == roleSize(roleAt(role).kind);
}

// The first pass marks the bitmaps of roles that keep their number, so the second cannot hand an
// early role a bitmap that a later one keeps.
PickResult pickBySize(const std::vector<BitmapShape>& bitmaps, const PictureNumbers& current,
                      const std::vector<bool>& fixed)
{
    PickResult result{current, {}, {}};
    std::vector<bool> held(bitmaps.size(), false);
    std::vector<bool> fits(roleCount, false);
    for (int role = 0; role < roleCount; ++role) {
        const auto r = static_cast<size_t>(role);
        // `fixed` may be shorter than the roles; those past its end count as not fixed.
        fits[r] = (r < fixed.size() && fixed[r]) || roleFits(bitmaps, current, role);
        const std::optional<int> index = pictureIndex(numberOfRole(current, role));
        if (fits[r] && index && *index < static_cast<int>(bitmaps.size()))
            held[static_cast<size_t>(*index)] = true;
    }
    for (int role = 0; role < roleCount; ++role) {
        if (fits[static_cast<size_t>(role)])
            continue;
        const QSize wanted = roleSize(roleAt(role).kind);
        const auto found = std::find_if(bitmaps.begin(), bitmaps.end(), [&](const BitmapShape& shape) {
            // The shape is a reference into the vector, so its address gives its index.
            const auto index = static_cast<size_t>(&shape - bitmaps.data());
            return shape.colour && shape.size == wanted && !held[index];
        });
        if (found == bitmaps.end()) {
            result.unfilledRoles.push_back(role);
            continue;
        }
        const auto index = static_cast<size_t>(found - bitmaps.begin());
        // Held at once, so the next role of this size moves on to another bitmap.
        held[index] = true;
        setNumberOfRole(result.numbers, role, pictureNumberName(static_cast<int>(index)));
        result.changedRoles.push_back(role);
    }
    return result;
}
