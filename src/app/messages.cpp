// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/messages.h"

#include "app/editorlauncher.h"
#include "converter/converterrunner.h"
#include "export/packaging.h"
#include "import/themefile.h"
#include "skin/stepresult.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <system_error>

// Turns results and failures of the converter, the skin steps and the theme reader into Russian
// sentences for the window. The functions keep no state between calls apart from constant tables
// built once, so they can be called in any order. Small wording helpers feed the larger messages:
// a converter failure becomes the tail of a packing failure, and one description of a bad picture
// serves both the composition and the icon import. For theme files, the failure kind picks a fixed
// phrase, a translated system error or a package explanation, and falls back to the reader's own
// text.
QString converterFailureText(const ConverterResult& result)
{
    static const ConverterFailurePhrases phrases{
        QStringLiteral("конвертер не удалось запустить"),
        QStringLiteral("конвертер завершился аварийно"),
        QStringLiteral("конвертер завершился с кодом %1"),
    };
    return converterFailureReason(result, phrases);
}

QString describePackFailure(const PackFailure& failure)
{
    // Both values go into one arg() call, which substitutes them in a single pass, so a "%2"
    // inside the output name is left as text.
    return QStringLiteral("Не удалось создать %1: %2").arg(failure.output, converterFailureText(failure.result));
}

QString themeFileTooLarge(const QString& file, qint64 size, qint64 limit)
{
    // The size is rounded up and the limit down, so a file just past the limit never appears equal
    // to it. With a limit of 16777216 bytes, a file of 16777217 is shown as 17 against 16; plain
    // division would show 16 against 16.
    constexpr qint64 mebibyte = qint64(1) << 20;
    return QStringLiteral("Файл %1 слишком большой для темы Nokia: %2 МБ, допустимо не более %3 МБ")
        .arg(file)
        .arg((size + mebibyte - 1) / mebibyte)
        .arg(limit / mebibyte);
}

// Gives an empty string when the check found no problem, so a caller can test the text itself for
// emptiness.
QString skinNameProblemText(const SkinNameCheck& check)
{
    using Problem = SkinNameCheck::Problem;
    switch (check.problem) {
    case Problem::None:
        return {};
    case Problem::TooShort:
        return skinNameTooShort;
    case Problem::ForbiddenCharacter:
        // A control character has nothing visible to quote, so its code is shown instead, in
        // upper-case hexadecimal padded to four digits: a tab gives "9" and then U+0009, the value
        // 31 gives "1f" and then U+001F.
        if (check.character.category() == QChar::Other_Control)
            return QStringLiteral("Имя скина не может содержать управляющий символ (код U+%1)")
                .arg(QString::number(check.character.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        return QStringLiteral("Имя скина не может содержать символ «%1»: он недопустим в имени файла")
            .arg(check.character);
    case Problem::DoubleDot:
        return QStringLiteral("Имя скина не может содержать две точки подряд («..»)");
    case Problem::EndsWithDot:
        return QStringLiteral("Имя скина не может оканчиваться точкой");
    case Problem::EndsWithSpace:
        return QStringLiteral("Имя скина не может оканчиваться пробелом");
    case Problem::ReservedDeviceName:
        return QStringLiteral("Имя скина «%1» занято: в Windows это имя устройства (CON, PRN, AUX, NUL, "
                              "COM1–COM9, LPT1–LPT9), файл с таким именем создать нельзя")
            .arg(check.deviceName);
    case Problem::TooLong:
        return QStringLiteral("Имя скина слишком длинное: имя файла вместе с «.skin» занимает %1 байт, "
                              "допустимо не более %2")
            .arg(check.bytes)
            .arg(maxSkinFileNameBytes);
    }
    // Reached only by a value that matches no case above. The switch has no default label, which
    // lets a compiler warn about an enumerator left without a text.
    return {};
}

QString withUserThemeName(QString reason, const QString& workspaceCopy, const QString& userFile)
{
    // The full path is replaced before the relative one. In the other order "Nokia\Temp.mbm" would
    // be cut out of the middle of the full path, which would then no longer match and would leave
    // the workspace folder in front of the user's file name. Both separator styles are tried
    // because the reason may spell the path either way.
    for (const QString& full : {QDir::toNativeSeparators(workspaceCopy), QDir::fromNativeSeparators(workspaceCopy)})
        reason.replace(full, userFile, Qt::CaseInsensitive);
    // Compiled once and reused by later calls. The character class accepts a slash or a backslash,
    // and the escaped dot matches only a dot.
    static const QRegularExpression relative(QStringLiteral("Nokia[\\\\/]temp\\.mbm"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reason.replace(relative, userFile);
}

QString editorNotStarted(const QString& command, const QStringList& looked, const QString& settingsFile)
{
    // The arguments follow the placeholder numbers, not the parameter order: the settings file is
    // %2 and the joined editor list is %3.
    return QStringLiteral("Не удалось запустить графический редактор «%1».\n\n"
                          "Редактор задаётся настройкой painter в файле %2 (она читается при открытии окна); "
                          "без неё ищутся %3, а если их нет, картинка открывается через %4.")
        .arg(command, settingsFile, looked.join(QStringLiteral(", ")), desktopOpener());
}

QString noEditorFound(const QString& opener, const QStringList& looked, const QString& settingsFile)
{
    // The list of editors fills %1 and the opener %2, the reverse of the parameter order.
    return QStringLiteral("Не найден ни один редактор (%1): картинка открыта через %2. "
                          "Свой редактор: настройка painter в %3")
        .arg(looked.join(QStringLiteral(", ")), opener, settingsFile);
}

namespace {

// The checks run from the most specific finding to the least: missing, then too large, and
// "unreadable" for a file that is there with no excessive size recorded.
QString pictureProblem(const QString& number, const PictureFileState& file)
{
    if (!file.exists)
        return QStringLiteral("нет картинки номер «%1»").arg(number);
    // A default QSize is invalid, so this holds only when a size was filled in.
    if (file.tooLarge.isValid())
        return QStringLiteral("картинка номер «%1» слишком велика (%2 x %3)")
            .arg(number)
            .arg(file.tooLarge.width())
            .arg(file.tooLarge.height());
    return QStringLiteral("картинка номер «%1» не читается").arg(number);
}

}  // namespace

QString compositionStopped(const StepResult& step, const PictureFileState& file)
{
    QString field;
    // The three loading steps name the input field whose number is at fault, and their message is
    // built from step.number and the file state. Other steps are reported as a failed write of
    // step.path and return at once, so the field is always set after the switch.
    switch (step.failed) {
    case Step::LoadTopArea: field = QStringLiteral("верх 176x44"); break;
    case Step::LoadBackground: field = QStringLiteral("фон 176x144"); break;
    case Step::LoadBottomBar: field = QStringLiteral("низ 176x20"); break;
    default:
        return QStringLiteral("Картинки Siemens не собраны: не удалось записать %1")
            .arg(QDir::toNativeSeparators(step.path));
    }
    return QStringLiteral("Картинки Siemens не собраны: %1 (поле «%2»)").arg(pictureProblem(step.number, file), field);
}

QStringList menuFolderNames()
{
    // The order is part of the contract: iconFailureDetail indexes this list with the slot modulo
    // 6, so six entries must remain, in the order of the icon columns.
    return {QStringLiteral("Камера"), QStringLiteral("Органайзер"), QStringLiteral("Музыка"),
            QStringLiteral("Игры"),   QStringLiteral("Прочее"),     QStringLiteral("Настройки")};
}

QString iconFailureDetail(const StepResult& step, const PictureFileState& file)
{
    const QStringList folders = menuFolderNames();
    const int slot = step.slot;
    // Outside 0 to 11 there is no folder to name, so only the picture's problem is told; this also
    // keeps the index below from going negative.
    if (slot < 0 || slot >= 12)
        return pictureProblem(step.number, file);
    // Slots 0 to 5 are the small icons and 6 to 11 the large ones, in the same folder order. Slot
    // 8 is therefore large, with 8 % 6 = 2 selecting "Музыка", shown to the user as number 3.
    const bool small = slot < 6;
    return QStringLiteral("%1 %2 папки «%3» (%4-я): %5.")
        .arg(small ? QStringLiteral("Маленькая иконка") : QStringLiteral("Большая иконка"),
             small ? QStringLiteral("42х29") : QStringLiteral("44х44"),
             folders.at(slot % 6))
        .arg(slot % 6 + 1)
        .arg(pictureProblem(step.number, file));
}

// When `kept` is false the message still says the files reached the program folder; only the copy
// failed. `whyNotKept` is used in that case alone.
QString skinSaved(const QString& programDir, const QStringList& files, const QString& skinFolder, bool kept,
                  const QString& whyNotKept)
{
    // The program folder last: a long one is what the bar cuts off.
    const QString folder = QDir::toNativeSeparators(QDir(programDir).relativeFilePath(skinFolder));
    const QString where = QStringLiteral("(папка программы: %1)").arg(QDir::toNativeSeparators(programDir));
    const QString names = files.join(QStringLiteral(", "));
    if (kept)
        return QStringLiteral("Записаны в папку программы и в %1: %2 %3").arg(folder, names, where);
    // The reason brings its own leading space and brackets, so %3 can stand directly after the
    // preceding word and an empty reason leaves no gap or empty brackets.
    const QString why = whyNotKept.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(whyNotKept);
    return QStringLiteral("Записаны в папку программы: %1; копию в %2 сделать не удалось%3 %4")
        .arg(names, folder, why, where);
}

QString skinNotWritten(const StepResult& step)
{
    const QString path = QDir::toNativeSeparators(step.path);
    // Handled before the other steps because here the skin is already written and only the cleanup
    // failed; the texts below would wrongly tell the user that the skin was lost.
    if (step.failed == Step::RemoveCommandFile)
        return QStringLiteral("Скин записан, но не удалось удалить %1").arg(path);
    QString text;
    switch (step.failed) {
    case Step::SaveTopArea:
    case Step::SaveBanner:
    case Step::SaveBackground:
    case Step::SaveBottomBar:
    case Step::SavePlaceholderMask:
    case Step::SaveMask:
    case Step::SaveIcon:
        // A picture the converter packs, not yet the skin: nothing of the
        // skin was written.
        text = QStringLiteral("Скин не записан: не удалось записать картинку %1").arg(path);
        break;
    default: text = QStringLiteral("Не удалось записать файл скина %1").arg(path); break;
    }
    // The reason is appended by concatenation after the path has been filled in, so percent signs
    // in it are not read as placeholders.
    return step.reason.isEmpty() ? text : text + QStringLiteral(" (%1)").arg(step.reason);
}

QString pickedBySizeNote(const QStringList& changed, const QStringList& unfilled)
{
    // Changes are separated by semicolons and unfilled roles by commas.
    QString note = changed.isEmpty() ? QStringLiteral("Подбор по размеру: все картинки уже подходят")
                                     : QStringLiteral("Подобрано по размеру: %1").arg(changed.join(QStringLiteral("; ")));
    if (!unfilled.isEmpty())
        note += QStringLiteral(". Нет картинки нужного размера: %1").arg(unfilled.join(QStringLiteral(", ")));
    return note;
}

namespace {

// The system's reasons a user can act on, in Russian; others as they are.
std::optional<QString> systemReason(const std::error_code& error)
{
    // Comparing with std::errc goes through portable error conditions, so codes of the system
    // category match too. Two different refusals share one text, as the user's remedy is the same.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return QStringLiteral("нет права читать его");
    if (error == std::errc::too_many_symbolic_link_levels)
        return QStringLiteral("ссылки в пути ведут по кругу");
    if (error == std::errc::not_a_directory)
        return QStringLiteral("часть пути к нему — не папка");
    if (error == std::errc::filename_too_long)
        return QStringLiteral("слишком длинное имя");
    if (error == std::errc::io_error)
        return QStringLiteral("ошибка чтения с диска");
    // No value tells themeFileProblem to use the reader's own words instead.
    return std::nullopt;
}

QString packageWithoutThemeFiles(const QStringList& files)
{
    // Caps the names so that a large package does not flood the message. With 14 files the first
    // 12 are listed, followed by "и ещё 2"; with exactly 12 nothing is added.
    constexpr qsizetype shown = 12;
    QString text = QStringLiteral("в пакете нет темы (файла .mbm)");
    if (files.isEmpty())
        return text + QStringLiteral(", и он не ставит ни одного файла");
    text += QStringLiteral("; в нём ") + files.mid(0, shown).join(QStringLiteral(", "));
    if (files.size() > shown)
        text += QStringLiteral(" и ещё %1").arg(files.size() - shown);
    return text;
}

QString packageProblem(const ThemeFile& read)
{
    using sis::Error;
    QString what;
    // Cases that return are complete explanations. Those that set `what` and break get the
    // reader's detail added in brackets after the switch.
    switch (read.packageError) {
    case Error::NoTheme: return packageWithoutThemeFiles(read.packageFiles);
    case Error::NotSis: return QStringLiteral("это не установочный пакет Symbian");
    case Error::Symbian9: return QStringLiteral("это пакет Symbian 9, для других телефонов");
    case Error::DataMissing:
        return QStringLiteral("в пакете нет данных файлов: это копия уже установленного пакета");
    case Error::LimitExceeded: what = QStringLiteral("пакет больше любой темы"); break;
    case Error::UnsafeName: what = QStringLiteral("пакет пишет файлы за пределы своей папки"); break;
    case Error::NestingTooDeep:
    case Error::NestingLoop: what = QStringLiteral("вложенные пакеты идут слишком глубоко"); break;
    // Package errors without a phrase of their own are reported as damage, so a new enumerator
    // ends up here unless it is given a case.
    default: what = QStringLiteral("пакет повреждён"); break;
    }
    // The reader's own words say where: for whoever looks into the file.
    return read.reason.isEmpty() ? what : what + QStringLiteral(" (") + read.reason + QLatin1Char(')');
}

}  // namespace

QString themeFileProblem(const ThemeFile& read)
{
    switch (read.failed) {
    case ThemeFile::Failure::Missing: return QStringLiteral("такого файла нет");
    case ThemeFile::Failure::NotAFile: return QStringLiteral("это папка или устройство, а не файл");
    case ThemeFile::Failure::CannotRead:
        // A recognised system error wins over the reader's text because it is in Russian and tells
        // the user what to act on.
        if (const auto reason = systemReason(read.systemError))
            return *reason;
        return read.reason.isEmpty() ? read.error : read.reason;
    case ThemeFile::Failure::BadPackage: return packageProblem(read);
    case ThemeFile::Failure::TooLarge:
    // These two have no phrase here and take the fallback after the switch.
    case ThemeFile::Failure::None: break;
    }
    // The reader's specific reason is preferred; the general error text is used only when that is
    // empty.
    return read.reason.isEmpty() ? read.error : read.reason;
}
