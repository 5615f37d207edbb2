// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says to the user, in Russian, the language of its
// interface: the message box texts and the words it explains a failed
// converter run with. The core reports steps and results; only the window
// turns them into these words.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

struct ConverterResult;
struct PackFailure;
struct SkinNameCheck;
struct StepResult;
struct ThemeFile;

inline const QString errorTitle = QStringLiteral("Ошибка");
inline const QString themeNameTooShort =
    QStringLiteral("Введите имя файла, имя должно состоять из 2х и более символов");
inline const QString themeNotFound =
    QStringLiteral("Файл не найден,файл должен находится в директории с программой");
inline const QString iconMissing = QStringLiteral(
    "Ошибка при загрузки файлов...Файл не существует или введен неправильный номер картинки");
inline const QString skinNameTooShort =
    QStringLiteral("Введите имя Скина для WildSkinz,должно состоять из 2х и более символов");

// %1: the user's theme file; the converter's reason follows.
inline const QString themeNotReadable =
    QStringLiteral("Файл «%1» не является читаемой темой Nokia: он повреждён или это не файл .mbm.");

// %1: the user's theme file, sound but holding a picture larger than the
// converter unpacks; its reason (which picture, how large) follows.
inline const QString themeTooLarge =
    QStringLiteral("Тема «%1» не открыта: в ней есть картинка больше, чем программа может распаковать.");

// The converter's reason with the workspace copy of the theme ("Nokia\\Temp.mbm",
// in any case, or its full path) called by the user's file name.
QString withUserThemeName(QString reason, const QString& workspaceCopy, const QString& userFile);

// Loading over Siemens pictures edited since the last load; %1 the files.
inline const QString loadThemeTitle = QStringLiteral("Загрузка темы");
inline const QString loadOverEditsQuestion = QStringLiteral(
    "Картинки Siemens изменены после загрузки: %1.\nНовая загрузка заменит их, изменения пропадут. Загрузить?");
inline const QString loadOverEditsDeclined =
    QStringLiteral("Загрузка отменена: изменённые картинки (%1) оставлены как есть");
inline const QString assignOverEditsDeclined =
    QStringLiteral("Назначение отменено: изменённые картинки (%1) оставлены как есть");
// Closing removes the workspace, and the edits in it with it.
inline const QString closeWindowTitle = QStringLiteral("Закрытие программы");
inline const QString closeOverEditsQuestion = QStringLiteral(
    "Картинки Siemens изменены и не сохранены в скин: %1.\nПри закрытии изменения пропадут. Закрыть?");
inline const QString closeOverEditsDeclined =
    QStringLiteral("Закрытие отменено: изменённые картинки (%1) оставлены как есть");

// %1 the program folder.
inline const QString programFolderTip =
    QStringLiteral("Программа работает в папке %1 (темы, скины, рабочие папки). Щелчок открывает её");

// The theme's pictures.
inline const QString galleryTitle = QStringLiteral("Картинки темы");
inline const QString galleryFieldHint = QStringLiteral("Двойной щелчок или Ctrl+G: выбрать картинку по виду");
// %1 the roles with their numbers.
inline const QString unfittingRolesNote =
    QStringLiteral("Не подходят по размеру: %1. Ctrl+G или двойной щелчок по номеру открывает картинки темы");
// %1 the number, %2 the role.
inline const QString pictureAssignedNote = QStringLiteral("Картинка %1 назначена: %2");
// Appended when the assigned picture's size (%1 x %2) is not the role's.
inline const QString pictureAssignedUnfitNote = QStringLiteral(". Её размер %1×%2 не подходит");
// %1 the Siemens pictures changed in the editor.
inline const QString remakeOverEditsQuestion =
    QStringLiteral("Картинки %1 изменены в редакторе. Сделать их заново из выбранной картинки темы?");
// What picking by size changed, and which roles found no picture of their size.
QString pickedBySizeNote(const QStringList& changed, const QStringList& unfilled);

// Opening a theme from elsewhere.
inline const QString openThemeTitle = QStringLiteral("Открыть тему");
inline const QString notAThemeFile = QStringLiteral(
    "Файл %1 не открыть как тему Nokia: открываются файлы тем (.mbm) и установочные пакеты (.sis)");
// %1 the package, %2 where its theme would be installed on the phone.
inline const QString themeFromPackageNote = QStringLiteral("Тема взята из установочного пакета %1: %2");
// %1 the package, %2 why its theme cannot be taken out (the reader's words).
inline const QString packageWithoutTheme =
    QStringLiteral("Из установочного пакета %1 не удалось взять тему: %2");
inline const QString themeFileUnreadable = QStringLiteral("Не удалось прочитать файл %1: %2");
// Why a theme file could not be opened, in Russian, for themeFileUnreadable
// and packageWithoutTheme; the system's or the package reader's own words
// where there are no others.
QString themeFileProblem(const ThemeFile& read);
// The reason for themeFileUnreadable when the name on the command line is
// not UTF-8: the program cannot name that file to the system.
inline const QString themeNameNotUtf8 = QStringLiteral("имя файла не в UTF-8, переименуйте файл");
inline const QString themeNotCopied = QStringLiteral("Не удалось записать тему в %1: %2");
// %1 the file in the program folder, %2 the file the user chose.
inline const QString replaceThemeQuestion =
    QStringLiteral("В папке программы уже есть другой файл %1.\nЗаменить его файлом «%2» и загрузить?");
// %1 the file the user chose, %2 the file kept in the program folder.
inline const QString themeNotReplaced =
    QStringLiteral("Тема «%1» не загружена: файл %2 оставлен без изменений");

QString themeFileTooLarge(const QString& file, qint64 size, qint64 limit);

// What is wrong with a skin name; the too-short case in the window's own
// words (skinNameTooShort).
QString skinNameProblemText(const SkinNameCheck& check);

// The image editor `command` could not be started; `looked` are the editors
// looked for, `settingsFile` where the setting "painter" lives.
QString editorNotStarted(const QString& command, const QStringList& looked, const QString& settingsFile);
// None of `looked` is installed: the picture went to the desktop's opener.
QString noEditorFound(const QString& opener, const QStringList& looked, const QString& settingsFile);

// What was found of the picture file a load step failed on.
struct PictureFileState {
    bool exists = false;  // there, but unreadable
    QSize tooLarge;       // valid: it is that large, past what a picture may take
};

// Why the composition stopped, for the status bar: which field's number
// names no picture (or none that can be read), or which file could not be
// written.
QString compositionStopped(const StepResult& step, const PictureFileState& file);
// The icon slot and the number an icon import stopped at, to follow
// iconMissing.
QString iconFailureDetail(const StepResult& step, const PictureFileState& file);

// After a save: which files were written where, and the copy kept in
// `skinFolder` (or that it could not be made).
QString skinSaved(const QString& programDir, const QStringList& files, const QString& skinFolder, bool kept,
                  const QString& whyNotKept = {});
// The skin file could not be written (or the menu command file removed).
QString skinNotWritten(const StepResult& step);

// The status note while an icon import stopped at a slot; %1 which and why.
inline const QString iconsIncompleteNote = QStringLiteral("Иконки загружены не все: %1");

// Saving after a load that stopped half-way; %1 why it stopped.
inline const QString saveIncompleteTitle = QStringLiteral("Сохранение скина");
inline const QString saveIncompleteQuestion = QStringLiteral(
    "Тема загружена не полностью: %1\nВ скин попадут пустые картинки или картинки прежней темы. Сохранить всё равно?");
inline const QString saveIncompleteDeclined = QStringLiteral("Скин не сохранён: тема загружена не полностью.");
// The program folder's skin files could not be kept aside for a save to put
// back, or not be put back after one failed; %1 the folder of the copies.
inline const QString lastSkinNotKept = QStringLiteral(
    "Скин не записан: не удалось сохранить копии прежних файлов скина в %1, чтобы вернуть их, если запись не удастся");
inline const QString lastSkinPutBack =
    QStringLiteral("Файлы прежнего скина, оставленные прерванной записью, возвращены в папку программы: %1");
// %1 the skin name of a press that waits for the save under way.
inline const QString saveWaits =
    QStringLiteral("Скин «%1» будет записан, когда закончится запись, начатая раньше");
inline const QString lastSkinNotPutBack = QStringLiteral(
    "Не удалось вернуть прежние файлы скина в папку программы; их копии остаются в %1");
// %1 the folder where a skin folder of Skins waits that a killed copy moved
// aside and the start could not put back.
inline const QString skinCopyNotPutBack =
    QStringLiteral("Не удалось вернуть прежнюю копию скина в папку Skins; она остаётся в %1");
// %1 the skin name, whose folder in Skins holds a skin this window did not
// save from the theme now loaded.
inline const QString replaceKeptSkinQuestion = QStringLiteral(
    "В папке Skins уже есть скин «%1». Заменить его новым?\nДругие файлы в его папке останутся.");
inline const QString replaceKeptSkinDeclined =
    QStringLiteral("Скин не сохранён: скин «%1» в папке Skins оставлен как есть.");

// The six menu folders, in the order of their icon columns.
QStringList menuFolderNames();

// What each input is for, as tooltips.
inline const QString themeNameTip = QStringLiteral(
    "Имя темы Nokia — файла .mbm в папке программы — без расширения; Enter — загрузить.\n"
    "Тему из другой папки откройте через Ctrl+O или перетащите файл в окно.");
inline const QString topNumberTip =
    QStringLiteral("Номер картинки темы Nokia для верхней части экрана (176x44); на Siemens она растягивается до 176x56");
inline const QString backgroundNumberTip =
    QStringLiteral("Номер картинки темы Nokia для фона (176x144); на Siemens идут её строки с 12-й по 143-ю");
inline const QString bottomNumberTip = QStringLiteral("Номер картинки темы Nokia для нижней полосы (176x20)");
inline const QString width176Tip =
    QStringLiteral("Фон Siemens шириной 176: весь фон Nokia. Действует при следующей загрузке");
inline const QString width175Tip =
    QStringLiteral("Фон Siemens шириной 175: фон Nokia без первого столбца. Действует при следующей загрузке");
inline const QString skinNameTip = QStringLiteral(
    "Имя скина для WildSkin: файл ИМЯ.skin в папке программы, копия всех файлов скина в Skins\\ИМЯ; Enter — сохранить");
// %1 the folder's name.
inline const QString smallIconNumberTip = QStringLiteral("Номер картинки темы Nokia для маленькой иконки 42х29 папки «%1»");
inline const QString largeIconNumberTip = QStringLiteral("Номер картинки темы Nokia для большой иконки 44х44 папки «%1»");

// Why a converter run failed: its own error line, or what happened to it.
QString converterFailureText(const ConverterResult& result);

// One line per failed packing run: the output it was to write and why not.
QString describePackFailure(const PackFailure& failure);
