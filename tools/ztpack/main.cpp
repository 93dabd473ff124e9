// ztpack: builds installers from a folder, and lists, verifies and extracts
// them. The same program on Linux and on Windows.
#include <CLI/CLI.hpp>

#include <sstream>

#include "ztpack/commands.h"
#include "ztpack/console.h"
#include "ztpack/platform.h"
#include "ztpack/stub_location.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#endif

namespace ztpack {
namespace {

// Declares the four subcommands with CLI11, parses the arguments, then runs the chosen one and
// turns its outcome into an exit status: kExitOk, kExitFailed or kExitUsage.
int Run(int argc, const char* const* argv) {
  CLI::App app("Builds Windows installers (ztsetup.exe with a package appended) and lists, verifies and "
               "extracts them.\nExit status: 0 success, 1 failure, 2 wrong usage.",
               "ztpack");
  app.set_version_flag("--version", std::string("ztpack ") + ZT_VERSION);
  // Exactly one subcommand must be given; none, or more than one, is a parse error and exits with
  // the usage status.
  app.require_subcommand(1);

  // The parser fills these fields directly while parsing; Build reads them afterwards.
  BuildOptions build;
  CLI::App* build_command = app.add_subcommand(
      "build",
      "Pack every file below SOURCE_DIR into an installer. Entries: ZTInstaller.cfg first, then byte order of "
      "the code page 932 names; with --compress, by extension, file name (letter case aside) and size first, so "
      "that alike files lie side by side. Attributes: A, or the letters of the last matching --attributes line; R "
      "as well for files without write permission. Settings are converted from UTF-8 to code page 932 and checked the "
      "way the installer reads them; SOURCE_DATE_EPOCH, when set, caps the stored times. The output's PE checksum "
      "is set for the whole file, ready to sign; a stub that is already signed is refused: sign after packing.\n"
      "The installer's identity, what Windows shows before it runs: --icon replaces the stub's icon (group 100) with "
      "every image of an .ico file; [Preference] DisplayVersion (1 to 4 numbers of 0 to 65535, such as 1.2.3) and "
      "Publisher add version information (language 0x0411): FileVersion and ProductVersion from DisplayVersion, "
      "CompanyName from Publisher, ProductName from UninstallName (or TitleFormat when it is empty), and "
      "FileDescription '<ProductName> セットアップ'. Without --icon and both keys the stub is packed as it is.\n"
      "Unattended installs: with [Preference] CommandLine=1 the installer takes switches, as an administrator or a "
      "package manager runs it: setup.exe /S /OVERWRITE=newer /LOG=C:\\Logs\\tool.log /D=C:\\Program Files\\Tool "
      "(/S: no window; /D=: the destination, last, unquoted; /SHORTCUTS; /OVERWRITE=always|newer|never, default "
      "never; /LOG=: a UTF-8 record; /?: the switches). Exit codes 0 installed, 1 failed, 2 cancelled, -1 damaged. "
      "Without the key the installer ignores its command line.");
  build_command->footer(
      "Not packed as entries of their own: the stub, the output, the --config file (packed as ZTInstaller.cfg) and "
      "the --attributes file when they lie in SOURCE_DIR, and the temporary files a killed build leaves "
      "(.NAME.ztpack-XXXXXX, NAME.ztpack-PID-N.tmp; a note names each). Links are followed; one that leads "
      "outside SOURCE_DIR gives a warning naming it and its target.\n"
      "Errors: a name the installer would stop at (a device name such as CON or CONIN$, a trailing dot or blank, a "
      "reserved character ...), and a settings value that would leave its folder: InfoFileName (as the installer "
      "names it, with .inf) must be one such name, a shortcut's CreatePath and Title such names or folders of them.\n"
      "Warnings: among others, an entry whose path below the typical destination would pass 259 bytes. Typical "
      "destinations, by DefaultDirectory: %DeskTop% C:\\Users\\<user>\\Desktop, %Program Files% C:\\Program Files "
      "(x86), %Temp% C:\\Users\\<user>\\AppData\\Local\\Temp, %CurrentDirectory% C:\\Users\\<user>\\Downloads "
      "(a relative value lies below it); <user> is a user name of 20 characters.");
  build_command->add_option("SOURCE_DIR", build.source, "Folder whose files are packed")->required();
  build_command->add_option("-o,--output", build.output, "Installer to write (replaced only when complete)")
      ->required();
  build_command->add_option("--stub", build.stub,
                            std::string("The installer program to append to (default: ") + kStubName +
                                " beside ztpack, else " + kInstalledStub + " from ztpack's folder)");
  build_command->add_option("--config", build.config,
                            "Settings file to pack as ZTInstaller.cfg (default: SOURCE_DIR/ZTInstaller.cfg)");
  build_command->add_flag("--raw-config", build.raw_config,
                          "Store the settings file byte for byte: it is already code page 932");
  build_command->add_option("--attributes", build.attributes,
                            "File of 'PATTERN LETTERS' lines (letters R, H, S, A; the last match wins)");
  build_command->add_option("--icon", build.icon,
                            "Icon file (.ico) whose images become the installer's icon (default: the stub's own)");
  // The flag's option is kept so that --dictionary can require it.
  CLI::Option* compress = build_command->add_flag(
      "--compress", build.compress,
      "Write a version-2 package: the contents in LZMA blocks, each going on from the one before (x86 calls and "
      "jumps filtered in blocks of programs where that pays), packed on every core; the same bytes on every host. "
      "Without it, version 1: the contents stored as they are");
  // A value outside 1 to 64, or --dictionary without --compress, fails parsing and exits with
  // status 2.
  build_command
      ->add_option("--dictionary", build.dictionary_mib,
                   "LZMA dictionary of --compress in MiB, 1 to 64 (default 8): how far back repetitions are found. "
                   "The installer holds it in memory while it unpacks")
      ->check(CLI::Range(1, 64))
      ->needs(compress);
  build_command->add_flag("--strict", build.strict, "Treat warnings as errors");
  build_command->add_flag("-q,--quiet", build.quiet, "No summary and no progress bar");

  // These variables are shared by list, verify and extract, which works because only one
  // subcommand runs.
  std::string installer, folder;
  bool quiet = false;
  CLI::App* list_command = app.add_subcommand(
      "list", "Check an installer and show one line per entry: size, attributes (R H S A N T), last-write time "
              "in UTC, name. Every entry is shown; one whose name the installer would stop at is marked '<- the "
              "installer stops here' and reported, and the exit status is then 1. A last line says whether the "
              "installer is signed (the package then ends where the certificate table begins). Before it, the "
              "installer's icon (the sizes and depths of group 100, and whether it is the stub's own, the stub "
              "ztpack uses by default) and its version information (the fixed versions and every string).");
  list_command->add_option("INSTALLER", installer, "Installer to read")->required();

  CLI::App* verify_command = app.add_subcommand(
      "verify", "Run the installer's own package checks, then its name rule on every entry; exit status 0 when "
                "it would install the whole package, 1 with the failing check or each refused entry named otherwise. "
                "Says whether the installer is signed; the certificates themselves are for signing tools to check.");
  verify_command->add_option("INSTALLER", installer, "Installer to check")->required();
  verify_command->add_flag("-q,--quiet", quiet, "Only the exit status and errors");

  CLI::App* extract_command = app.add_subcommand(
      "extract", "Check an installer, then write its entries (ZTInstaller.cfg included) below DIR. A package "
                 "with a name the installer would stop at (one that would leave DIR among them) is refused before "
                 "anything is written; links below DIR are not followed.");
  extract_command->add_option("INSTALLER", installer, "Installer to read")->required();
  extract_command->add_option("DIR", folder, "Folder to write into (made when missing)")->required();
  extract_command->add_flag("-q,--quiet", quiet, "No summary and no progress bar");

  try {
    // --help and --version also arrive as ParseError; app.exit prints them and returns 0.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    // Help and version text go to stdout, error messages to descriptor 2; any nonzero code becomes
    // the usage status.
    PrintOut(out.str());
    WriteText(2, err.str());
    return code == 0 ? kExitOk : kExitUsage;
  }

  // Set up only after parsing succeeds, so help, version and usage errors return before it.
  InstallInterruptCleanup();
  try {
    // A subcommand pointer converts to true only when that subcommand was given.
    if (*build_command) return Build(build);
    if (*list_command) return List(installer);
    if (*verify_command) return Verify(installer, quiet);
    if (*extract_command) return Extract(installer, folder, quiet);
  } catch (const Failure& e) {
    PrintError(e.what());
    return kExitFailed;
  } catch (const std::bad_alloc&) {
    PrintError("out of memory");
    return kExitFailed;
  }
  // Reached only if none of the four branches ran, which require_subcommand(1) rules out after a
  // successful parse.
  return kExitUsage;
}

}  // namespace
}  // namespace ztpack

#ifdef _WIN32

// Arguments come as UTF-16 and go on as UTF-8, like every path inside.
int wmain(int argc, wchar_t** argv) {
  // Binary mode stops the C runtime from turning each "\n" into "\r\n" in output.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    // With a length of -1 and no buffer, the call returns the size needed, terminator included.
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    // n is 0 or less when conversion fails; a buffer of one byte then leaves the argument empty
    // after the resize below.
    std::string arg(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &arg[0], n, nullptr, nullptr);
    // Removes the terminator that the -1 length made the conversion write.
    arg.resize(arg.size() - 1);
    args.push_back(arg);
  }
  // The pointers point into `args`, which stays alive until Run returns.
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  return ztpack::Run(argc, pointers.data());
}

#else

// Elsewhere the argument bytes are passed through unchanged.
int main(int argc, char** argv) { return ztpack::Run(argc, argv); }

#endif
