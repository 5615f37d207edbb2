// SPDX-License-Identifier: GPL-3.0-or-later
// Names for the reader's error causes and the one-line failure message.
#include "sis/sis.h"

namespace sis {

// Turns a failure into one line of text: the file, the place if one is known, the fixed phrase for
// the cause, then any detail in brackets. The phrases are string literals, so the views handed out
// stay valid for the whole run.
std::string_view describe(Error error)
{
    // Without a default label a compiler can warn about an Error that has no phrase yet.
    switch (error) {
    case Error::Ok: return "no error";
    case Error::NotSis: return "not a Series 60 installation package";
    case Error::Symbian9:
        return "a Symbian 9 package: such themes are made for other screens and cannot be converted";
    case Error::Truncated: return "package is truncated";
    case Error::BadHeader: return "bad package header";
    case Error::BadRecord: return "bad record";
    case Error::BadPointer: return "pointer outside the package";
    case Error::DataMissing: return "file data missing (a residual copy of an installed package?)";
    case Error::BadName: return "bad name";
    case Error::BadStream: return "bad file data";
    case Error::LimitExceeded: return "size limit exceeded";
    case Error::NestingTooDeep: return "embedded packages nested too deep";
    case Error::NestingLoop: return "embedded package contains itself";
    case Error::NoTheme: return "no theme in the package";
    case Error::UnsafeName: return "unsafe destination";
    case Error::FileNotFound: return "file does not exist";
    case Error::NotAFile: return "not a regular file";
    case Error::ReadFailed: return "cannot read file";
    }
    return "unknown error";
}

// For a.sis, where "header", BadHeader and detail "no language" this gives "a.sis: header: bad
// package header (no language)".
std::string Failure::message(std::string_view file) const
{
    std::string text(file);
    text += ": ";
    if (!where.empty()) {
        text += where;
        text += ": ";
    }
    text += describe(error);
    if (!detail.empty()) {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}

}  // namespace sis
