// SPDX-License-Identifier: GPL-3.0-or-later
// A program folder with the real converter and the bundled sample theme in
// it, and loading that theme in a window the way a user does.
#pragma once

#include "support/fakes.h"

#include "app/form1.h"
#include "converter/converterprogram.h"
#include "converter/processrunner.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace e2e {

// The converter unpacks a whole theme: give it time on a slow machine.
inline constexpr int slowStepMs = 60000;

// Copies bmconv and sample.mbm from the build's program folder into `dir`.
inline bool setUpProgramFolder(const QString& dir)
{
    const QString built = QStringLiteral(SKINBRIDGE_PROGRAM_DIR);
    const QString converter = converterProgram(dir);
    return QFile::copy(converterProgram(built), converter) &&
           QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
           QFile::copy(built + QStringLiteral("/sample.mbm"), dir + QStringLiteral("/sample.mbm"));
}

// Types "sample", presses the load button and waits until the pictures are
// composed, the icons imported and saving is enabled.
inline void loadSample(Form1& form, const FakeMessages& messages)
{
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("sample"));
    form.Command1_Click();
    auto* loadPic = form.findChild<QTimer*>(QStringLiteral("loadPic"));
    auto* timer1 = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    auto* timer3 = form.findChild<QTimer*>(QStringLiteral("Timer3"));
    auto* save = form.findChild<QWidget*>(QStringLiteral("Command3"));
    QTRY_VERIFY_WITH_TIMEOUT(timer1->isActive(), slowStepMs);
    QTRY_VERIFY_WITH_TIMEOUT(!loadPic->isActive() && !timer3->isActive() && save->isEnabled(), 5000);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.value(0).text));
}

// What the window tests share: a window on a program folder of its own, made
// afresh for each test, its seams filled with fakes and the real converter.
class WindowFixture : public QObject {
protected:
    // Fills a program folder at `below` in a fresh temporary folder (itself
    // when empty) and opens the window on it.
    bool openWindow(const QString& below = {})
    {
        root_ = std::make_unique<QTemporaryDir>();
        programDir_ = below.isEmpty() ? root_->path() : root_->path() + QLatin1Char('/') + below;
        if (!root_->isValid() || !QDir().mkpath(programDir_) || !setUpProgramFolder(programDir_))
            return false;
        messages_.shown.clear();
        messages_.answer = false;
        status_.shown.clear();
        runner_ = std::make_unique<ProcessRunner>();
        form_ = std::make_unique<Form1>(programDir_, *runner_, messages_, status_, editor_);
        return true;
    }

    void closeWindow()
    {
        form_.reset();
        runner_.reset();
        root_.reset();
    }

    template <typename T = QWidget> T* control(const char* name) { return form_->findChild<T*>(QLatin1String(name)); }
    QString path(const QString& relative) const { return programDir_ + QLatin1Char('/') + relative; }
    void loadSample() { e2e::loadSample(*form_, messages_); }

    std::unique_ptr<QTemporaryDir> root_;
    QString programDir_;
    std::unique_ptr<ProcessRunner> runner_;
    FakeMessages messages_;
    FakeStatus status_;
    FakeEditor editor_;
    std::unique_ptr<Form1> form_;
};

}  // namespace e2e
