// SPDX-License-Identifier: GPL-3.0-or-later

#include "bmconv/bmconv.h"

#include "bmconv/arguments.h"
#include "bmconv/commandfile.h"
#include "bmconv/session.h"
#include "version/version.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <ostream>

namespace bmconv {
namespace {

// A file holds at most the codec's bitmap count: no run can use more
// arguments than one for each bitmap and a few options. Each argument
// becomes a source with its names and options, so refusing the rest before
// they are parsed bounds what a command file can make us allocate.
constexpr std::size_t maxArguments = std::size_t{mbm::Limits{}.maxBitmaps} + 16;

Status dispatch(Session& session, std::span<const std::string> args)
{
    if (args.size() > maxArguments)
        return session.fail(Status::TooManyArguments, "more than " + std::to_string(maxArguments) +
                                                          " arguments; a file holds at most " +
                                                          std::to_string(mbm::Limits{}.maxBitmaps) + " bitmaps");
    switch (operationOf(args.front())) {
    case Operation::Unpack: return unpack(session, args);
    case Operation::Info: return showInfo(session, args);
    case Operation::Compile: break;
    }
    return compile(session, args);
}

// A command file of all the arguments a run can take, each a long path,
// fits many times over; its arguments take some ten times its size once
// parsed, so a larger file is refused before it is read.
constexpr std::uint64_t maxCommandFileBytes = std::uint64_t{8} << 20;

std::optional<std::size_t> readPixelBound(const std::vector<std::string>& args, mbm::PixelBound& bound);
std::string pixelBoundError();

Status runCommandFile(Session& session, const std::string& name)
{
    const auto bytes =
        session.readInput(name, Status::BadCommandFile, "command file does not exist", maxCommandFileBytes);
    if (!bytes)
        return session.status();
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Editors on Windows save UTF-16 (PowerShell's redirection does), or
    // UTF-8 with a byte-order mark that is no part of the first name.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return session.fail(Status::BadCommandFile, name + ": command file is UTF-16; save it as UTF-8 or ANSI");
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos)
        return session.fail(Status::BadCommandFile, name + ": command file is not text (it holds NUL bytes)");
    // Room for the pixel bound's two tokens too: they are taken off before
    // the count is checked, and a cut made here would pass it unseen.
    std::vector<std::string> args = tokenizeCommandFile(text, maxArguments + 2);
    // The file holds the command line, this option at its front too.
    mbm::PixelBound bound = session.pixelBound();
    const auto taken = readPixelBound(args, bound);
    if (!taken)
        return session.fail(Status::BadArgument, pixelBoundError());
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(*taken));
    session.setPixelBound(bound);
    if (args.empty())
        return session.fail(Status::SourceTargetMismatch, name + ": command file holds no arguments");
    return dispatch(session, args);
}

}  // namespace

const std::string& usageText()
{
    static const std::string text =
    "\n"
    "BMCONV version 119.\n"
    "Symbian OS multiple bitmap file/rom store conversion program.\n"
    "\n"
    "Usage:\n"
    "BMCONV [-r|-s|-n] [-hfilename] [-q] [-pfilename] epocfile [OPT]bmp_1 ... [OPT]bmp_n\n"
    "BMCONV [-r|-s|-n] [-q] [-pfilename] epocfile -mepocfile2\n"
    "BMCONV -u epocfile bmp_1 [... bmp_n]\n"
    "BMCONV -v epocfile\n"
    "BMCONV commandfile\n"
    "\n"
    " -r specifies a ROM image destination file,\n"
    " -s specifies a compressed ROM image file,\n"
    " -n disables bitmap File Store compression,\n"
    " the default is a compressed File Store file.\n"
    "\n"
    " -q specifies quiet mode - only errors are reported.\n"
    "\n"
    " -hfilename specifies the filename for the automatic\n"
    " generation of a header file for inclusion into code.\n"
    "\n"
    " -pfilename gives the filename of a palette file containing 256 hex\n"
    " numbers (0x00BBGGRR) specifying the palette for 8bpp colour bitmaps.\n"
    " (Omission results in the use of a default palette.)\n"
    "\n"
    " OPT may be one of -1, -2, -4, -8, -c4, -c8, -c12, -c16, -c24 -c32 -c32a\n"
    " specifying bits per pixel and grey-scale-colour, or -mepocfile2\n"
    " to specify an existing multiple bitmap file. default is -2.\n"
    "\n"
    " To avoid ambiguity when specifying -c32 with a bitmap file whose name\n"
    " begins with an 'a', use a relative or direct directory reference\n"
    " e.g. -c32.\\abitmap.bmp or -c32c:\\abitmap.bmp\n"
    " Directory names must not include spaces.\n"
    "\n"
    " -c32a specifies use of an alpha channel in a 32bpp bitmap. Alpha data\n"
    " is supplied in a separate 8bpp bmp file with identical dimensions to\n"
    " the pixel data. This file must be named as bmp_n with the suffix '-alpha'\n"
    " e.g. if bmp_1 is 'my.bmp' then the file 'my-alpha.bmp' is required in the\n"
    " same directory.  The alpha file does not need to be specified.\n"
    "\n"
    " epocfile specifies the epoc multi-bitmap file name.\n"
    " bmp_n specifies the nth bitmap file name.\n"
    "\n"
    " -u decompiles epocfile to bmp_1,...,bmp_n.\n"
    " If an alpha channel is present then a further, 8bpp file is output for \n"
    " the alpha data, named with an '-alpha' suffix as described above.\n"
    "\n"
    " -v displays a summary of the bitmaps in epocfile\n"
    " otherwise bmp_1,...,bmp_n are compiled to epocfile\n"
    "\n"
    " commandfile specifies a file containing the commandline\n"
    " with commands separated by spaces or newlines.\n"
    "\n"
    " When bmconv is used on Windows, options may start with '/' or '-'\n";
    return text;
}

namespace {

constexpr std::string_view kMaxPixelsOption = "--max-pixels-mib";
constexpr std::uint64_t kMaxPixelsMib = std::uint64_t{1} << 20;  // a tebibyte: beyond any picture

// "--max-pixels-mib N" or "--max-pixels-mib=N" at the front; returns how
// many arguments it took (0 when there is none), or nothing when N is bad.
std::optional<std::size_t> readPixelBound(const std::vector<std::string>& args, mbm::PixelBound& bound)
{
    if (args.empty() || args[0].rfind(kMaxPixelsOption, 0) != 0)
        return 0;
    std::string value;
    std::size_t taken = 1;
    if (args[0].size() > kMaxPixelsOption.size()) {
        if (args[0][kMaxPixelsOption.size()] != '=')
            return 0;  // some other name; the reference syntax decides what it is
        value = args[0].substr(kMaxPixelsOption.size() + 1);
    } else if (args.size() >= 2) {
        value = args[1];
        taken = 2;
    }
    if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::uint64_t mib = std::stoull(value);
    if (mib == 0 || mib > kMaxPixelsMib)
        return std::nullopt;
    bound.perBitmap = bound.perFile = mib << 20;
    return taken;
}

std::string pixelBoundError()
{
    return std::string(kMaxPixelsOption) + ": give a whole number of MiB from 1 to " + std::to_string(kMaxPixelsMib);
}

}  // namespace

const std::string& extraOptionsText()
{
    static const std::string text =
    "\n"
    "Options of this bmconv, given before all of the above:\n"
    " --max-pixels-mib N (or --max-pixels-mib=N) lets one input stand for up\n"
    " to N MiB of decoded pixels, counted at 3 bytes a pixel, per bitmap and\n"
    " per file (default 256), for a legitimately huge picture. An input file\n"
    " larger than such pixels can take is refused before it is read.\n";
    return text;
}

int run(const std::vector<std::string>& given, const std::filesystem::path& workingDir, std::ostream& out,
        std::ostream& err)
{
    mbm::PixelBound bound;
    const auto taken = readPixelBound(given, bound);
    if (!taken) {
        err << "bmconv: " << pixelBoundError() << '\n';
        return exitCode(Status::BadArgument);
    }
    const std::vector<std::string> args(given.begin() + static_cast<std::ptrdiff_t>(*taken), given.end());
    if (args.empty()) {
        out << usageText();
        return 0;
    }
    if (args.size() == 1 && args[0] == "--help") {
        out << usageText() << extraOptionsText();
        return 0;
    }
    // Ours, not the reference converter's: it has no such option, so the
    // line names the project the program comes with.
    if (args.size() == 1 && args[0] == "--version") {
        out << "bmconv (SkinBridge) " << skinbridgeVersion << '\n';
        return 0;
    }
    Session session(workingDir, out, err);
    session.setPixelBound(bound);
    session.banner();
    try {
        // One argument is always a command file, even "-v".
        if (args.size() == 1)
            return exitCode(runCommandFile(session, args[0]));
        return exitCode(dispatch(session, args));
    } catch (const std::bad_alloc&) {
        return exitCode(session.fail(Status::OutOfMemory, "out of memory"));
    } catch (const std::exception& failure) {
        return exitCode(session.fail(Status::BadArgument, failure.what()));
    }
}

}  // namespace bmconv
