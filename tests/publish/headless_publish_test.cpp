// SPDX-License-Identifier: GPL-3.0-or-later
// A job's outputs under the names the command line promises, and a failure
// in the user's terms: the path as given and the system's reason.
#include "cli/headless_publish.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// An unreadable file yields "<missing>" rather than empty bytes, so a failed comparison shows that
// the file was absent and not merely empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The four files' bytes, in outputFileNames order.
const std::vector<QByteArray> skinBytes = {"eid", "background", "menu", "skin"};

std::vector<std::span<const std::uint8_t>> skinFiles()
{
    std::vector<std::span<const std::uint8_t>> files;
    for (const QByteArray& bytes : skinBytes)
        files.push_back(bytesOf(bytes));
    return files;
}

TEST(HeadlessPublish, WritesTheJobsFilesOrSaysWhyNot)
{
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ThemeJob job;
    job.skinName = QStringLiteral("Ocean");
    job.outputDir = root.filePath(QStringLiteral("out"));
    job.previewPath = root.filePath(QStringLiteral("ocean.png"));
    const std::vector<QByteArray>& bytes = skinBytes;
    const std::vector<std::span<const std::uint8_t>> files = skinFiles();
    const QByteArray png = "png";

    const std::optional<QString> written = publishJobOutputs(job, files, bytesOf(png));
    ASSERT_FALSE(written) << written->toStdString();
    const QStringList names = outputFileNames(job.skinName);
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(contentOf(QDir(job.outputDir).filePath(names[i])), bytes[static_cast<std::size_t>(i)]);
    EXPECT_EQ(contentOf(job.previewPath), png);

    // Named as the user typed them, control characters escaped; without
    // the typed forms, as they are.
    const QString notAFolder = QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());
    job.previewPath = root.filePath(QStringLiteral("out/Ocean.skin/ocean.png"));
    const std::optional<QString> refused = publishJobOutputs(job, files, bytesOf(png));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringLiteral("cannot create the folder %1: %2")
                            .arg(QDir::toNativeSeparators(root.filePath(QStringLiteral("out/Ocean.skin"))), notAFolder));
    job.outputDirAsTyped = QStringLiteral("o\x1bt");
    job.previewAsTyped = QStringLiteral("o\x1bt/Ocean.skin/ocean.png");
    const std::optional<QString> typed = publishJobOutputs(job, files, bytesOf(png));
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, QStringLiteral("cannot create the folder o\\x1bt/Ocean.skin: %1").arg(notAFolder));
    EXPECT_EQ(contentOf(QDir(job.outputDir).filePath(QStringLiteral("EidPic.mbm"))), bytes[0]);
}

// A staging folder in the output folder that no run of ours left there is
// named in a warning, as typed, and left as it is.
TEST(HeadlessPublish, AStagingFolderLeftAloneIsNamed)
{
    const QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ThemeJob job;
    job.skinName = QStringLiteral("Ocean");
    job.outputDir = root.filePath(QStringLiteral("out"));
    job.outputDirAsTyped = QStringLiteral("out");
    const QString planted = root.filePath(QStringLiteral("out/.skinbridge-stage-1-a"));
    ASSERT_TRUE(QDir().mkpath(planted));
    QFile journal(planted + QStringLiteral("/journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("skinbridge publish journal 1\ns 1:2\n0 notes.txt\n");
    journal.close();
    QStringList warnings;
    ASSERT_FALSE(publishJobOutputs(job, skinFiles(), {}, &warnings));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QDir::toNativeSeparators(QStringLiteral("out/.skinbridge-stage-1-a")) +
                                       QStringLiteral(" cannot be told for a staging folder")))
        << warnings[0].toStdString();
    EXPECT_TRUE(QFile::exists(planted + QStringLiteral("/journal")));
}

}  // namespace
