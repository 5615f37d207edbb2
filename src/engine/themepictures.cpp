// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/themepictures.h"

#include "engine/failedresult.h"

#include "picture/imagememory.h"
#include "skin/iconslots.h"
#include "skin/roles.h"

#include <limits>
#include <set>

namespace {

// Turns the raw bytes of a theme into the pictures that a skin's uses ask for. loadThemePictures
// indexes the theme with the picture limits set for the named bitmaps, checkUses walks the uses
// against that index and gathers the distinct bitmaps, and just those are decoded. A refusal at
// any stage comes back as a ThemePictures that is not ok(). When the index itself is refused for
// the total size, the theme is indexed a second time without that budget to find what to report.
constexpr std::uint64_t heldBytesPerPixel = 4;

// Slots run through the small icons first and then the large ones: slot 0 reads "small icon 1" and
// slot folderCount reads "large icon 1". Every step but the three named ones gets the icon
// wording, so such a use needs its slot set.
QString useName(const PictureUse& use)
{
    switch (use.step) {
    case Step::LoadBackground: return QStringLiteral("the background");
    case Step::LoadTopArea: return QStringLiteral("the top area");
    case Step::LoadBottomBar: return QStringLiteral("the bottom bar");
    default:
        return QStringLiteral("%1 icon %2")
            .arg(use.slot >= folderCount ? QStringLiteral("large") : QStringLiteral("small"))
            .arg(use.slot % folderCount + 1);
    }
}

QString sizeText(std::uint32_t width, std::uint32_t height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

ThemePictures failed(PictureFailure failure, const QString& themeName, const QString& reason, StepResult step = {})
{
    return failedResult<ThemePictures>(failure, themeName, reason, std::move(step));
}

// The one failure that carries a StepResult, so that a caller can tell which load step and slot it
// concerns; the others leave the step at its default.
ThemePictures missing(const QString& themeName, const PictureUse& use, const QString& why)
{
    return failed(PictureFailure::Missing, themeName,
                  QStringLiteral("no picture %1 for %2: %3").arg(use.number, useName(use), why),
                  StepResult::failure(use.step, {}, use.number, use.slot));
}

ThemePictures badTheme(const QString& themeName, const mbm::Failure& failure)
{
    // The codec's line for a file named "" starts with ": ".
    return failed(PictureFailure::BadTheme, themeName,
                  QStringLiteral("not a readable theme: ") + QString::fromStdString(failure.message({})).mid(2));
}

mbm::Limits pictureLimitsOf(const PictureLimits& limits)
{
    // Starts from the defaults of mbm::Limits. limits.theme plays no part here, since it bounds
    // the whole file and not the chosen pictures.
    mbm::Limits result;
    result.maxWidth = limits.maxWidth;
    result.maxHeight = limits.maxHeight;
    result.maxTotalBytes = limits.maxBytes;
    return result;
}

// The bitmaps the uses name, whether or not the theme holds them.
std::vector<std::uint32_t> namedBitmaps(std::span<const PictureUse> uses)
{
    // A number that names no bitmap is dropped without a word, because checkUses reports it later.
    // A bitmap used twice is listed twice.
    std::vector<std::uint32_t> named;
    for (const PictureUse& use : uses) {
        if (const std::optional<std::uint32_t> k = bitmapIndexOfNumber(use.number))
            named.push_back(*k);
    }
    return named;
}

// "W x H" out of the codec's "... with this W x H bitmap".
QString sizeInDetail(const std::string& detail)
{
    const std::string_view text(detail);
    const std::size_t start = text.rfind("with this ");
    const std::size_t end = text.rfind(" bitmap");
    // Ten is the length of "with this ". For "with this 300 x 200 bitmap" start is 0 and end is
    // 19, so nine characters from position 10 give "300 x 200". The test also keeps the length
    // from wrapping when the markers are out of order.
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + 10)
        return QStringLiteral("size unknown");
    return QString::fromStdString(std::string(text.substr(start + 10, end - start - 10)));
}

QString sizeOf(const mbm::StoreIndex& index, const PictureUse& use)
{
    // Nothing is checked here: the use must already have passed the number and range tests of
    // checkUses.
    const mbm::RecordHeader& header = index.records[*bitmapIndexOfNumber(use.number)];
    return sizeText(header.width, header.height);
}

ThemePictures pastTheBudget(const QString& themeName, const PictureUse& passing, const QString& passingSize,
                            const PictureUse& largest, const QString& largestSize, const PictureLimits& limits)
{
    QString reason = QStringLiteral("picture %1 for %2 (%3) takes the pictures the skin uses past %4 bytes")
                         .arg(passing.number, useName(passing), passingSize)
                         .arg(limits.maxBytes);
    // Compares addresses, not contents: a caller that does not know the largest picture passes the
    // same use twice, and largestSize is then left unread.
    if (&largest != &passing)
        reason += QStringLiteral(" (the largest: picture %1 for %2, %3)").arg(largest.number, useName(largest), largestSize);
    return failed(PictureFailure::TooLarge, themeName, reason);
}

// Declared ahead of its definition because pastTheBudgetInTheme calls it.
ThemePictures checkUses(const mbm::StoreIndex& index, const QString& themeName, std::span<const PictureUse> uses,
                        const PictureLimits& limits, std::set<std::uint32_t>& chosen);

// The index stopped at the picture that passed the budget: read once more
// without the budget, the sizes of all of them name the largest too.
ThemePictures pastTheBudgetInTheme(std::span<const std::uint8_t> theme, const QString& themeName,
                                   std::span<const PictureUse> uses, const PictureUse& passing,
                                   const mbm::Failure& failure, const PictureLimits& limits)
{
    mbm::Limits unbudgeted = pictureLimitsOf(limits);
    // Only the total is lifted. The width and height bounds stay, so a later picture that is too
    // large by itself can still make this second index fail.
    unbudgeted.maxTotalBytes = std::numeric_limits<std::uint64_t>::max();
    const mbm::Result<mbm::StoreIndex> index =
        mbm::indexStore(theme, limits.theme, {.chosen = namedBitmaps(uses), .chosenLimits = unbudgeted});
    std::set<std::uint32_t> chosen;
    if (index) {
        // checkUses applies limits.maxBytes itself, counting distinct bitmaps in the order of the
        // uses. The picture it names may therefore differ from `passing`, and an earlier use
        // without a bitmap comes back as Missing.
        ThemePictures refused = checkUses(index.value, themeName, uses, limits, chosen);
        if (!refused.ok())
            return refused;
    }
    // Reached when the second index failed or checkUses found nothing to refuse. The largest is
    // unknown then, so only the passing picture is named, with the size taken from the codec's
    // text.
    return pastTheBudget(themeName, passing, sizeInDetail(failure.detail), passing, {}, limits);
}

// The theme refused; when for the size of a picture the skin uses, says which.
ThemePictures refusedTheme(std::span<const std::uint8_t> theme, const QString& themeName,
                           std::span<const PictureUse> uses, const mbm::Failure& failure, const PictureLimits& limits)
{
    // The codec reports both kinds of size limit under this one error, and only the wording of the
    // detail tells them apart. A change to that wording must be followed here and in sizeInDetail.
    if (failure.error == mbm::Error::LimitExceeded) {
        for (const PictureUse& use : uses) {
            // An empty optional equals no index, so a use whose number names nothing is passed
            // over. When several uses share the bitmap, the first is reported.
            if (bitmapIndexOfNumber(use.number) != static_cast<std::uint32_t>(failure.bitmapIndex))
                continue;
            // The bound on all the pictures together, passed at this one
            // (which may be small itself), or this picture's own size.
            if (failure.detail.starts_with("pixel data beyond"))
                return pastTheBudgetInTheme(theme, themeName, uses, use, failure, limits);
            return failed(PictureFailure::TooLarge, themeName,
                          QStringLiteral("picture %1 for %2 is larger than a skin can use (%3; at most %4)")
                              .arg(use.number, useName(use), QString::fromStdString(failure.detail),
                                   sizeText(limits.maxWidth, limits.maxHeight)));
        }
    }
    // Also the end for a limit met at a bitmap that none of the uses names.
    return badTheme(themeName, failure);
}

// Walks the uses in order and checks each against the theme's index and the
// limits; on success `chosen` holds every bitmap to decode, once.
ThemePictures checkUses(const mbm::StoreIndex& index, const QString& themeName, std::span<const PictureUse> uses,
                        const PictureLimits& limits, std::set<std::uint32_t>& chosen)
{
    const std::size_t count = index.records.size();
    std::uint64_t heldBytes = 0;
    // The picture that passes the budget may be a small one: the largest
    // is named with it, being the one to change.
    const PictureUse* largest = nullptr;
    std::uint64_t largestBytes = 0;
    for (const PictureUse& use : uses) {
        const std::optional<std::uint32_t> k = bitmapIndexOfNumber(use.number);
        if (!k)
            return missing(themeName, use, QStringLiteral("the theme's bitmaps are numbered 001, 002, ..."));
        // The index counts from 0: with three bitmaps "003" gives 2 and passes, while "004" gives
        // 3 and is missing.
        if (*k >= count)
            return missing(themeName, use, count == 1 ? QStringLiteral("the theme holds 1 bitmap")
                                                      : QStringLiteral("the theme holds %1 bitmaps").arg(count));
        const mbm::RecordHeader& header = index.records[*k];
        // The window cannot read the empty BMP such a bitmap unpacks to.
        if (header.width == 0 || header.height == 0)
            return missing(themeName, use,
                           QStringLiteral("bitmap %1 is empty (%2)").arg(use.number, sizeText(header.width, header.height)));
        // insert reports false for a bitmap chosen before, so a picture shared by several uses
        // counts once towards the budget.
        if (!chosen.insert(*k).second)
            continue;
        // Widened first so that the product is taken in 64 bits. A 2048 x 2048 picture holds
        // 16777216 bytes: four distinct ones come to exactly the default maxBytes and pass, a
        // fifth goes past it.
        const std::uint64_t bytes = std::uint64_t{header.width} * header.height * heldBytesPerPixel;
        heldBytes += bytes;
        // On equal sizes the earlier use stays the largest.
        if (!largest || bytes > largestBytes) {
            largest = &use;
            largestBytes = bytes;
        }
        // Tested after the largest is updated, so `largest` is set by now and may be this very
        // use; the message then names one picture.
        if (heldBytes > limits.maxBytes)
            return pastTheBudget(themeName, use, sizeText(header.width, header.height), *largest,
                                 sizeOf(index, *largest), limits);
    }
    return {};
}

}  // namespace

std::optional<std::uint32_t> bitmapIndexOfNumber(const QString& number)
{
    const std::optional<int> index = pictureIndex(number);
    if (!index)
        return std::nullopt;
    return static_cast<std::uint32_t>(*index);
}

const QImage& ThemePictures::pictureFor(const PictureUse& use) const
{
    // The use must be one that was loaded: an empty optional must not be dereferenced, and at()
    // throws for a bitmap that is not in the map. The reference lasts as long as its entry in the
    // map.
    return pictures.at(*bitmapIndexOfNumber(use.number));
}

ThemePictures loadThemePictures(std::span<const std::uint8_t> theme, const QString& themeName,
                                std::span<const PictureUse> uses, const PictureLimits& limits)
{
    const mbm::Limits pictureLimits = pictureLimitsOf(limits);
    // Two sets of limits go in: limits.theme for the file as a whole and pictureLimits for the
    // named bitmaps.
    const mbm::Result<mbm::StoreIndex> index =
        mbm::indexStore(theme, limits.theme, {.chosen = namedBitmaps(uses), .chosenLimits = pictureLimits});
    if (!index)
        return refusedTheme(theme, themeName, uses, index.failure, limits);
    std::set<std::uint32_t> chosen;
    // On success this is an empty result that is already ok(), and the loop below fills in its
    // pictures.
    ThemePictures result = checkUses(index.value, themeName, uses, limits, chosen);
    if (!result.ok())
        return result;

    for (const std::uint32_t k : chosen) {
        const mbm::Result<mbm::Bitmap> bitmap = mbm::decodeBitmap(theme, index.value, k, pictureLimits);
        // Returns a fresh failure, so the pictures decoded so far are dropped with `result`.
        if (!bitmap)
            return badTheme(themeName, bitmap.failure);
        result.pictures.emplace(k, pictureOfBitmap(bitmap.value));
    }
    return result;
}

QImage pictureOfBitmap(const mbm::Bitmap& bitmap)
{
    const mbm::Image colours = mbm::toImage(bitmap);
    QImage picture = newImage(static_cast<int>(colours.width), static_cast<int>(colours.height), QImage::Format_RGB32);
    // A null image has no scan lines to write to, so it goes back to the caller as it is.
    if (picture.isNull())
        return picture;
    // The unpacked BMP has no alpha: every pixel is opaque. The sizes are
    // taken once: QImage's accessors are calls, not inline reads.
    const std::size_t width = colours.width;
    const int height = picture.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // The source rows lie end to end: at a width of 5, row 2 starts at pixel 10.
        const std::uint32_t* source = colours.argb.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u | source[x];
    }
    return picture;
}
