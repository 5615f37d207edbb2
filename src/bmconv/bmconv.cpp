#include "bmconv/bmconv.h"

#include "bmconv/arguments.h"
#include "bmconv/commandfile.h"
#include "bmconv/session.h"
#include "version/version.h"

#include <new>
#include <ostream>

namespace bmconv {
namespace {

Status dispatch(Session& session, std::span<const std::string> args)
{
    switch (operationOf(args.front())) {
    case Operation::Unpack: return unpack(session, args);
    case Operation::Info: return showInfo(session, args);
    case Operation::Compile: break;
    }
    return compile(session, args);
}

Status runCommandFile(Session& session, const std::string& name)
{
    const auto bytes = session.readInput(name, Status::BadCommandFile, "command file does not exist");
    if (!bytes)
        return session.status();
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::vector<std::string> args = tokenizeCommandFile(text);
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

int run(const std::vector<std::string>& args, const std::filesystem::path& workingDir, std::ostream& out,
        std::ostream& err)
{
    if (args.empty() || (args.size() == 1 && args[0] == "--help")) {
        out << usageText();
        return 0;
    }
    // Ours, not the reference converter's: it has no such option, so the
    // line names the project the program comes with.
    if (args.size() == 1 && args[0] == "--version") {
        out << "bmconv (SkinBridge) " << skinbridgeVersion << '\n';
        return 0;
    }
    Session session(workingDir, out, err);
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
