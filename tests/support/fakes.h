// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the window's seams: a converter runner that finishes when the
// test says so, message and status sinks, an editor launcher and a file
// chooser that record and answer as the test says.
#pragma once

#include "app/editorlauncher.h"
#include "app/filechooser.h"
#include "app/messagesink.h"
#include "app/statussink.h"
#include "converter/converterrunner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

struct FakeRun {
    QString program;
    QStringList arguments;
    QString workingDir;
    ConverterRunner::Done done;
};

class FakeRunner : public ConverterRunner {
public:
    void start(const QString& program, const QStringList& arguments, const QString& workingDir,
               Done done) override
    {
        runs.append({program, arguments, workingDir, std::move(done)});
    }

    // Ends run `index` the way the converter would.
    void finish(qsizetype index, int exitCode, const QString& errorLine = {})
    {
        ConverterResult result;
        result.started = true;
        result.exitCode = exitCode;
        result.errorLine = errorLine;
        end(index, result);
    }
    void end(qsizetype index, const ConverterResult& result) { runs[index].done(result); }

    QList<FakeRun> runs;
};

struct Message {
    QString kind;  // "information", "warning" or "question"
    QString title;
    QString text;
};

class FakeMessages : public MessageSink {
public:
    void information(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("information"), title, text});
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("warning"), title, text});
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("question"), title, text});
        if (whileAsked)
            std::exchange(whileAsked, nullptr)();
        return answer;
    }
    QList<Message> shown;
    bool answer = false;  // what every question is answered
    std::function<void()> whileAsked;  // what happens while the next question is up
};

class FakeStatus : public StatusSink {
public:
    void showStatus(QWidget*, const QString& text) override { shown.append(text); }
    void clearStatus(QWidget*) override { shown.clear(); }
    QStringList shown;  // since the last clearing
};

class FakeEditor : public EditorLauncher {
public:
    QString editorCommand() const override { return command; }
    bool launch(const QString& editor, const QString& path) override
    {
        launches.append({editor, path});
        return starts;
    }
    QList<QStringList> launches;
    QString command = QStringLiteral("stand-in-editor");
    bool starts = true;
};

class FakeChooser : public FileChooser {
public:
    QString chooseTheme(QWidget*, const QString& folder) override
    {
        folders.append(folder);
        return chosen;
    }
    QStringList folders;  // where each dialog started
    QString chosen;       // empty: cancelled
};
