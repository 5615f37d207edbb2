// `skinbridge list THEME.mbm`: one line per bitmap of a theme, as the window
// numbers them, with its size, depth, colour or grey, compression and the
// role its size fits; `--json` gives the same to scripts.
#pragma once

#include <QStringList>

struct HeadlessStreams;

// `arguments` starts with the program name, then "list". Returns 0 when the
// theme was listed, 1 when it could not be read, 2 for bad arguments.
int runList(const QStringList& arguments, const HeadlessStreams& streams);

// The listing of a theme file's bytes; empty `error` on success.
struct ThemeListing {
    struct Entry {
        QString number;
        int width = 0;
        int height = 0;
        int depth = 0;
        bool colour = true;
        QString compression;
        QString role;  // empty when its size fits none
    };
    std::vector<Entry> entries;
    QString error;
};
ThemeListing listTheme(const QByteArray& bytes);
