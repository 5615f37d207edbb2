#include "cli/list_command.h"

#include "cli/headless.h"
#include "cli/printable.h"
#include "import/themefile.h"
#include "mbm/mbm.h"
#include "skin/roles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <span>

namespace {

QString compressionName(mbm::Compression compression)
{
    switch (compression) {
    case mbm::Compression::None: return QStringLiteral("none");
    case mbm::Compression::Byte: return QStringLiteral("byte RLE");
    case mbm::Compression::Rle12: return QStringLiteral("12-bit RLE");
    case mbm::Compression::Rle16: return QStringLiteral("16-bit RLE");
    case mbm::Compression::Rle24: return QStringLiteral("24-bit RLE");
    case mbm::Compression::Rle32: return QStringLiteral("32-bit RLE");
    case mbm::Compression::Rle32Alpha: return QStringLiteral("32-bit RLE with alpha");
    }
    return {};
}

QString roleOfSize(QSize size, bool colour)
{
    if (!colour)
        return {};
    const std::optional<RoleKind> kind = roleFittingSize(size);
    if (!kind)
        return {};
    switch (*kind) {
    case RoleKind::TopArea: return QStringLiteral("top area");
    case RoleKind::Background: return QStringLiteral("background");
    case RoleKind::BottomBar: return QStringLiteral("bottom bar");
    case RoleKind::SmallIcon: return QStringLiteral("small icon");
    case RoleKind::LargeIcon: return QStringLiteral("large icon");
    }
    return {};
}

QString textLine(const ThemeListing::Entry& entry)
{
    const QString line = QStringLiteral("%1  %2 x %3  %4 bpp  %5  %6%7")
        .arg(entry.number.leftJustified(4))
        .arg(entry.width, 4)
        .arg(entry.height, -4)
        .arg(entry.depth, 2)
        .arg(entry.colour ? QStringLiteral("colour") : QStringLiteral("grey  "))
        .arg(entry.compression.leftJustified(10))
        .arg(entry.role.isEmpty() ? QString() : QStringLiteral("  ") + entry.role);
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
        --end;
    return line.left(end);
}

QJsonObject jsonEntry(const ThemeListing::Entry& entry)
{
    return {{QStringLiteral("number"), entry.number},
            {QStringLiteral("width"), entry.width},
            {QStringLiteral("height"), entry.height},
            {QStringLiteral("depth"), entry.depth},
            {QStringLiteral("colour"), entry.colour},
            {QStringLiteral("compression"), entry.compression},
            {QStringLiteral("role"), entry.role.isEmpty() ? QJsonValue() : QJsonValue(entry.role)}};
}

int fail(const HeadlessStreams& streams, const QString& text, int status)
{
    streams.err << QStringLiteral("skinbridge: ") << text << Qt::endl;
    return status;
}

}  // namespace

ThemeListing listTheme(const QByteArray& bytes)
{
    ThemeListing listing;
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                static_cast<std::size_t>(bytes.size()));
    // The whole file is checked, but no pixels are kept.
    const mbm::Result<mbm::StoreIndex> store = mbm::indexStore(data);
    if (!store.ok()) {
        listing.error = QString::fromStdString(store.failure.message("")).remove(0, 2);
        return listing;
    }
    for (std::size_t k = 0; k < store.value.records.size(); ++k) {
        const mbm::RecordHeader& bitmap = store.value.records[k];
        const mbm::ModeInfo info = mbm::modeInfo(bitmap.mode);
        ThemeListing::Entry entry;
        entry.number = pictureNumberName(static_cast<int>(k));
        entry.width = static_cast<int>(bitmap.width);
        entry.height = static_cast<int>(bitmap.height);
        entry.depth = static_cast<int>(info.bpp);
        entry.colour = info.colourFlag != 0;
        entry.compression = compressionName(bitmap.info.compression);
        entry.role = roleOfSize(QSize(entry.width, entry.height), entry.colour);
        listing.entries.push_back(entry);
    }
    return listing;
}

int runList(const QStringList& arguments, const HeadlessStreams& streams)
{
    QStringList rest = arguments.mid(2);
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    if (rest.size() != 1 || rest.first().startsWith(QLatin1Char('-')))
        return fail(streams, QStringLiteral("list needs one theme file: skinbridge list THEME.mbm [--json]"),
                    exitBadArguments);
    const QString theme = rest.first();
    const ThemeFile themeFile = readThemeFile(theme);
    if (!themeFile.ok())
        return fail(streams, QStringLiteral("%1: %2").arg(printable(theme), themeFile.error), exitSomeFailed);
    const ThemeListing listing = listTheme(themeFile.bytes);
    if (!listing.error.isEmpty())
        return fail(streams, QStringLiteral("%1: not a readable theme: %2").arg(printable(theme), listing.error),
                    exitSomeFailed);
    if (json) {
        QJsonArray array;
        for (const ThemeListing::Entry& entry : listing.entries)
            array.append(jsonEntry(entry));
        streams.out << QJsonDocument(array).toJson(QJsonDocument::Indented) << Qt::flush;
    } else {
        for (const ThemeListing::Entry& entry : listing.entries)
            streams.out << textLine(entry) << Qt::endl;
    }
    return exitAllConverted;
}
