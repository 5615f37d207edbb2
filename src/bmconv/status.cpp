// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/status.h"

namespace bmconv {

// Turns bitmap-library errors into the program's own status codes and those codes into fixed
// English text. An mbm::Error goes through statusFor first, and the Status it yields can then be
// passed to statusMessage. Both are stateless lookups, and the returned views point at string
// literals, so they stay valid for the whole run.
std::string_view statusMessage(Status status)
{
    switch (status) {
    case Status::Success: return "Success.";
    case Status::OutOfMemory: return "Out of memory.";
    case Status::BadArgument: return "Bad argument.";
    case Status::FileNotFound: return "File does not exist";
    case Status::BadSourceFile: return "Bad source file(s).";
    case Status::BadDestinationFile: return "Bad destination file(s).";
    case Status::BadCommandFile: return "Bad command file.";
    case Status::SourceTargetMismatch: return "Number of sources/targets mismatch.";
    case Status::TooManyArguments: return "Too many arguments.";
    case Status::UnknownCompression: return "Unknown source compression type.";
    case Status::CompressionError: return "Compression error.";
    case Status::DecompressionError: return "Decompression error.";
    case Status::InvalidBitmapMode: return "Invalid bitmap mode specified.";
    case Status::BadPaletteFile: return "Bad palette file.";
    case Status::PalettesNotSupported: return "Palettes not supported";
    case Status::AlphaFileNotFound: return "Alpha bitmap file does not exist";
    case Status::AlphaSizeMismatch:
        return "Alpha channel bitmap's dimensions don't match pixel bitmap's dimensions.";
    case Status::AlphaNot8Bpp: return "Alpha channel bitmap must be 8bpp.";
    }
    // Reached only by a value that matches no case, such as an integer cast to Status; without a
    // default label, compilers can warn about an unlisted enumerator.
    return "Unknown error.";
}

// Many-to-one, so the exact library error can't be recovered from the result:
// BmpUnsupportedCompression becomes UnknownCompression, whose text is "Unknown source compression
// type."
Status statusFor(mbm::Error error)
{
    using mbm::Error;
    switch (error) {
    case Error::Ok: return Status::Success;
    case Error::FileNotFound:
    case Error::ReadFailed: return Status::FileNotFound;
    case Error::WriteFailed: return Status::BadDestinationFile;
    case Error::UnknownCompression:
    case Error::BmpUnsupportedCompression: return Status::UnknownCompression;
    case Error::DecompressionError: return Status::DecompressionError;
    case Error::PaletteNotSupported: return Status::PalettesNotSupported;
    case Error::BadMode: return Status::InvalidBitmapMode;
    case Error::AlphaSizeMismatch: return Status::AlphaSizeMismatch;
    // Catches every error not listed above, including enumerators added later, so one needing its
    // own message must get a case here.
    default: return Status::BadSourceFile;
    }
}

}  // namespace bmconv
