// SPDX-License-Identifier: GPL-3.0-or-later
// Names for the codec's error causes and the one-line failure message.
#include "mbm/mbm.h"

namespace mbm {

// Turns an error cause into a fixed phrase that Failure::message places between the file name and
// any detail, so the phrases are lower case and carry no final punctuation. The returned view
// refers to a string literal, so it stays valid for the whole run and the caller frees nothing.
std::string_view describe(Error error)
{
    // There is no default label, so compilers that check switches over enums can warn when a new
    // Error value has no phrase here.
    switch (error) {
    case Error::Ok: return "no error";
    case Error::Truncated: return "file is truncated";
    case Error::BadUid: return "bad UID";
    case Error::BadChecksum: return "bad UID checksum";
    case Error::BadTrailer: return "bad bitmap table";
    case Error::BadOffset: return "bitmap offset outside the file";
    case Error::BadHeaderSize: return "bad bitmap header size";
    case Error::BadBitmapSize: return "bad bitmap size";
    case Error::BadDimensions: return "bad dimensions";
    case Error::UnsupportedDepth: return "unsupported colour depth";
    case Error::UnknownCompression: return "unknown compression";
    case Error::PaletteNotSupported: return "palettes not supported";
    case Error::DecompressionError: return "decompression error";
    case Error::DataSizeMismatch: return "pixel data size mismatch";
    case Error::LimitExceeded: return "size limit exceeded";
    case Error::NoSuchBitmap: return "no such bitmap";
    case Error::NotBmp: return "not a BMP file";
    case Error::BmpTruncated: return "BMP file is truncated";
    case Error::BmpBadHeader: return "bad BMP header";
    case Error::BmpUnsupportedDepth: return "unsupported BMP bit count";
    case Error::BmpUnsupportedCompression: return "unsupported BMP compression";
    case Error::BmpBadPalette: return "bad BMP palette";
    case Error::BmpBadRle: return "bad BMP RLE data";
    case Error::BmpBadBitfields: return "bad BMP bit fields";
    case Error::BadMode: return "invalid display mode";
    case Error::AlphaSizeMismatch: return "alpha plane size mismatch";
    case Error::FileNotFound: return "file does not exist";
    case Error::ReadFailed: return "cannot read file";
    case Error::WriteFailed: return "cannot write file";
    }
    // Reached only by a value that matches none of the cases, such as an integer cast to Error.
    return "unknown error";
}

// Bitmaps are numbered from 1 in messages, as the converter's own reports do.
std::string Failure::message(std::string_view file) const
{
    // An empty file name is not special-cased: the message then starts with ": ".
    std::string text(file);
    text += ": ";
    // A negative index means the failure belongs to no particular bitmap, and the number is left
    // out; index 0 gives "bitmap 1: ".
    if (bitmapIndex >= 0) {
        text += "bitmap ";
        text += std::to_string(bitmapIndex + 1);
        text += ": ";
    }
    text += describe(error);
    // With file "a.mbm", index 0, Error::Truncated and detail "x", the result is "a.mbm: bitmap 1:
    // file is truncated (x)"; an empty detail adds no brackets.
    if (!detail.empty()) {
        text += " (";
        text += detail;
        text += ')';
    }
    return text;
}

}  // namespace mbm
