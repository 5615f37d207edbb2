// SPDX-License-Identifier: GPL-3.0-or-later
// A preview's file: read again only when its size or modification time
// changed, nothing remembered from a failed read, everything read when asked.
#include "support/qtfiles.h"

#include "picture/previewfile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using State = PreviewFile::Reload::State;

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

class TestPreviewFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void readsOnceUntilSizeOrTimeChange();
    void unreadableRemembersTheLastLoad();
    void rewriteWithinTheClockTickIsSeen();
    void forgetAndEveryTickReadAgain();
    void editsAreToldFromOurOwnWrites();

private:
    QString path_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPreviewFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("Back.bmp"));
}

void TestPreviewFile::readsOnceUntilSizeOrTimeChange()
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    QVERIFY(filled(4, 3, qRgb(1, 2, 3)).save(path_, "BMP"));
    QVERIFY(touch(path_, start));
    PreviewFile file(path_);
    QCOMPARE(file.path(), path_);

    const PreviewFile::Reload first = file.reload();
    QCOMPARE(first.state, State::Loaded);
    QCOMPARE(first.picture.size(), QSize(4, 3));
    QCOMPARE(first.picture.pixel(0, 0), qRgb(1, 2, 3));
    QCOMPARE(file.reload().state, State::Unchanged);

    // Same size, new time.
    QVERIFY(filled(4, 3, qRgb(4, 5, 6)).save(path_, "BMP"));
    QVERIFY(touch(path_, start.addSecs(10)));
    const PreviewFile::Reload retimed = file.reload();
    QCOMPARE(retimed.state, State::Loaded);
    QCOMPARE(retimed.picture.pixel(0, 0), qRgb(4, 5, 6));
    QCOMPARE(file.reload().state, State::Unchanged);

    // Same time, new size.
    QVERIFY(filled(8, 3, qRgb(7, 8, 9)).save(path_, "BMP"));
    QVERIFY(touch(path_, start.addSecs(10)));
    const PreviewFile::Reload resized = file.reload();
    QCOMPARE(resized.state, State::Loaded);
    QCOMPARE(resized.picture.size(), QSize(8, 3));
}

void TestPreviewFile::unreadableRemembersTheLastLoad()
{
    PreviewFile file(path_);
    QCOMPARE(file.reload().state, State::Unreadable);  // not there yet
    QCOMPARE(file.reload().state, State::Unreadable);

    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    QVERIFY(filled(4, 3, qRgb(1, 2, 3)).save(path_, "BMP"));
    QVERIFY(touch(path_, start));
    const QByteArray whole = [this] {
        QFile saved(path_);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    }();
    QCOMPARE(file.reload().state, State::Loaded);

    // Half-written by the editor, then gone: each tick tries again.
    QVERIFY(writeFile(path_, "BM\x10"));
    QCOMPARE(file.reload().state, State::Unreadable);
    QVERIFY(QFile::remove(path_));
    QCOMPARE(file.reload().state, State::Unreadable);

    // Back as it was when last loaded: the preview still shows just that.
    QVERIFY(writeFile(path_, whole));
    QVERIFY(touch(path_, start));
    QCOMPARE(file.reload().state, State::Unchanged);
}

void TestPreviewFile::rewriteWithinTheClockTickIsSeen()
{
    // Written, shown and rewritten at once: size and time may read the same.
    QVERIFY(filled(4, 3, qRgb(1, 2, 3)).save(path_, "BMP"));
    PreviewFile file(path_);
    QCOMPARE(file.reload().state, State::Loaded);
    QVERIFY(filled(4, 3, qRgb(4, 5, 6)).save(path_, "BMP"));
    const PreviewFile::Reload again = file.reload();
    QCOMPARE(again.state, State::Loaded);
    QCOMPARE(again.picture.pixel(0, 0), qRgb(4, 5, 6));

    // Once the file is older than the read, an unchanged file is left alone.
    QVERIFY(touch(path_, QDateTime::currentDateTime().addSecs(-100)));
    QCOMPARE(file.reload().state, State::Loaded);
    QCOMPARE(file.reload().state, State::Unchanged);
}

void TestPreviewFile::forgetAndEveryTickReadAgain()
{
    QVERIFY(filled(4, 3, qRgb(1, 2, 3)).save(path_, "BMP"));
    QVERIFY(touch(path_, QDateTime::currentDateTime().addSecs(-100)));
    PreviewFile file(path_);
    QCOMPARE(file.reload().state, State::Loaded);
    file.forget();
    QCOMPARE(file.reload().state, State::Loaded);
    QCOMPARE(file.reload().state, State::Unchanged);

    file.setReloadOnlyChanged(false);
    QCOMPARE(file.reload().state, State::Loaded);
    QCOMPARE(file.reload().state, State::Loaded);
    file.setReloadOnlyChanged(true);
    QCOMPARE(file.reload().state, State::Unchanged);
}

void TestPreviewFile::editsAreToldFromOurOwnWrites()
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    QVERIFY(filled(4, 3, qRgb(1, 2, 3)).save(path_, "BMP"));
    QVERIFY(touch(path_, start));
    PreviewFile file(path_);
    QVERIFY(!file.changedSinceOurs());  // nothing of ours yet
    file.rememberAsOurs();
    QVERIFY(!file.changedSinceOurs());

    // Edited, and shown: still an edit of ours to lose.
    QVERIFY(filled(4, 3, qRgb(9, 9, 9)).save(path_, "BMP"));
    QVERIFY(touch(path_, start.addSecs(5)));
    QCOMPARE(file.reload().state, State::Loaded);
    QVERIFY(file.changedSinceOurs());

    file.rememberAsOurs();  // written again by us
    QVERIFY(!file.changedSinceOurs());

    // The content tells, not the size and time: the same size within one
    // tick of the clock is an edit, the same bytes put back are none.
    const QByteArray ours = readFile(path_);
    QVERIFY(filled(4, 3, qRgb(7, 7, 7)).save(path_, "BMP"));
    QVERIFY(touch(path_, start.addSecs(5)));
    QVERIFY(file.changedSinceOurs());
    QVERIFY(writeFile(path_, ours));
    QVERIFY(!file.changedSinceOurs());
    file.markUnsaved();  // a save that took it along failed
    QVERIFY(file.changedSinceOurs());

    QVERIFY(QFile::remove(path_));
    QVERIFY(!file.changedSinceOurs());  // gone: nothing to lose
}

QTEST_MAIN(TestPreviewFile)
#include "tst_previewfile.moc"
