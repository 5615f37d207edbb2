// SPDX-License-Identifier: GPL-3.0-or-later
// A picture file that a preview shows while an editor may change it: it
// knows the size and modification time of what it last loaded, and reads the
// file again only when one of them changed (or the time is too close to that
// read to tell), so a preview that follows its file costs a look at the file
// and no decoding while nothing happens.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

class PreviewFile {
public:
    explicit PreviewFile(QString path);

    const QString& path() const { return path_; }

    // Off, every reload decodes the file, changed or not.
    void setReloadOnlyChanged(bool on) { reloadOnlyChanged_ = on; }
    // The file was rewritten by us: the next reload reads it whatever it
    // looks like.
    void forget() { loaded_.reset(); }

    // The file as it is now is ours (just written by us): an edit made after
    // this shows in changedSinceOurs.
    void rememberAsOurs();
    // The file's content differs from what rememberAsOurs saw (a file the
    // editor put back byte for byte is no edit, and an edit of the same
    // size within the file system's time tick is one); false before that,
    // and once the file is gone (nothing there to lose).
    bool changedSinceOurs() const;
    // What rememberAsOurs saw was to be saved, and was not after all (the
    // save failed): changedSinceOurs holds again while the file is there.
    void markUnsaved() { ours_ = QByteArray(); }

    struct Reload {
        enum class State { Unchanged, Loaded, Unreadable };
        State state = State::Unchanged;
        QImage picture;  // the file's picture when Loaded
    };
    // Unreadable (missing, or half-written by the editor) leaves the last
    // load remembered: the preview still shows it, and the next reload tries
    // again unless the file is back as it was then.
    Reload reload();

private:
    struct Stamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };

    QString path_;
    bool reloadOnlyChanged_ = true;
    static Stamp stampOf(const QString& path);
    bool racy(const Stamp& stamp) const;

    std::optional<Stamp> loaded_;
    QDateTime loadedAt_;  // when loaded_ was read
    // The digest of the content rememberAsOurs saw; empty when there was
    // none to read, or it was not saved after all.
    std::optional<QByteArray> ours_;
};
