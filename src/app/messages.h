// What the window says to the user, in Russian, the language of its
// interface: the message box texts and the words it explains a failed
// converter run with. The core reports steps and results; only the window
// turns them into these words.
#pragma once

#include <QString>

struct ConverterResult;
struct PackFailure;

inline const QString errorTitle = QStringLiteral("Ошибка");
inline const QString themeNameTooShort =
    QStringLiteral("Введите имя файла, имя должно состоять из 2х и более символов");
inline const QString themeNotFound =
    QStringLiteral("Файл не найден,файл должен находится в директории с программой");
inline const QString iconMissing = QStringLiteral(
    "Ошибка при загрузки файлов...Файл не существует или введен неправильный номер картинки");
inline const QString skinNameTooShort =
    QStringLiteral("Введите имя Скина для WildSkinz,должно состоять из 2х и более символов");

// Why a converter run failed: its own error line, or what happened to it.
QString converterFailureText(const ConverterResult& result);

// One line per failed packing run: the output it was to write and why not.
QString describePackFailure(const PackFailure& failure);
