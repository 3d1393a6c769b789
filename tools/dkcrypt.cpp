// dkcrypt: the safe's formats from the command line, for opening or checking
// encrypted files without the program (another machine, a script, recovery).
//
// The password is never taken from the command line: it is read from the
// terminal without echo, or as the first line of standard input.
//
// check goes through a safe list and says, entry by entry, whether the
// encrypted copy is in its place and opens under the password.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/names.h"
#include "app/passwordrecord.h"
#include "base/wipe.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"
#include "crypto/CryptoAPI.h"
#include "crypto/CryptoUtils.h"
#include "crypto/aes.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"
#include "crypto/percent.h"
#include "tools/safecheck.h"

#ifdef _WIN32
#include "classlib/CommandLine.h"
#include "classlib/Registry.h"
#endif

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace dk;

const char* const Usage =
    "Usage: dkcrypt [OPTION]... COMMAND [ARG]...\n"
    "Encrypt, decrypt and inspect Dorva Kess data without the program.\n"
    "\n"
    "Commands:\n"
    "  encrypt IN OUT       encrypt the file IN into OUT under the password's key\n"
    "  decrypt IN OUT       decrypt the file IN into OUT under the password's key\n"
    "  key                  print the 16-byte file key of the password in hex\n"
    "  digest ALG TEXT      print the md2, md4 or md5 digest of TEXT in hex\n"
    "  protect TEXT         print the protected (stored) form of TEXT\n"
    "  unprotect TEXT       print the text that the protected TEXT stands for\n"
    "  check [FILES.DAT]    check every entry of the safe list FILES.DAT (default:\n"
    "                       the files.dat in the settings' root folder, else the\n"
    "                       one beside dkcrypt)\n"
    "\n"
    "Options:\n"
    "  -s, --shift=TEXT     key text for protect, unprotect and check's digest\n"
    "                       (default: for check the settings' value shift,\n"
    "                       otherwise the program's default key text)\n"
    "      --hash=TEXT      for check: the stored (protected) password digest\n"
    "                       (default: the settings' value hash, on Windows)\n"
    "  -p, --progress       show the progress of encrypt and decrypt on stderr\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "encrypt, decrypt, key and check read the password from the terminal\n"
    "without echo, or, when standard input is not a terminal, as its first line\n"
    "(at most 65536 bytes; an empty input is an error, an empty line the empty\n"
    "password).\n"
    "On Windows a typed password becomes the bytes the program itself takes\n"
    "(the system's ANSI code page).\n"
    "\n"
    "IN must be a regular file and is never changed. OUT is written under a\n"
    "temporary name beside it (OUT.unfinished) and replaces OUT only when the\n"
    "whole operation succeeded: a failure leaves an existing OUT as it was.\n"
    "\n"
    "The format has no key check. decrypt refuses a wrong password when the\n"
    "last block does not decode as this format writes it, which catches about\n"
    "255 wrong passwords in 256: the rest give garbage of about the right size.\n"
    "check refuses a password whose digest is not the stored one, and then\n"
    "checks nothing. Otherwise it writes one line per entry: a word, a tab, the\n"
    "entry, and a tab and a note where there is more to say. The words:\n"
    "  ok           the encrypted copy is there and its count block opens\n"
    "  missing      no encrypted copy (an unfinished copy left over is named)\n"
    "  unreadable   the encrypted copy does not open under the password\n"
    "               (another password, or damage) or cannot be read\n"
    "  unprotected  the encrypted copy opens, but the plain file is there too\n"
    "  twice        the entry was listed before\n"
    "Like decrypt, check sees whether the count block (the last whole block)\n"
    "opens; damage to the other blocks is not seen. The settings are those of\n"
    "the program's key in the registry on Windows; elsewhere there are none.\n"
    "\n"
    "Exit status: 0 on success (for check: every entry ok), 1 on failure,\n"
    "2 on a usage error.\n";

struct UsageError {
    std::string Text;
};

struct Options {
    std::string Shift = DefaultShift;
    bool ShiftGiven = false;
    std::optional<std::string> Hash;
    bool Progress = false;
    std::vector<std::string> Args;
};

Options ParseArguments(const std::vector<std::string>& argv)
{
    Options Opt;
    bool OptionsEnd = false;
    const size_t argc = argv.size();
    for (size_t i = 1; i < argc; ++i) {
        const std::string& a = argv[i];
        if (OptionsEnd || a.size() < 2 || a[0] != '-') {
            Opt.Args.push_back(a);
        } else if (a == "--") {
            OptionsEnd = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::puts("dkcrypt " DK_VERSION);
            std::exit(0);
        } else if (a == "-p" || a == "--progress") {
            Opt.Progress = true;
        } else if (a == "-s" || a == "--shift") {
            if (++i == argc) throw UsageError{"option '" + a + "' requires an argument"};
            Opt.Shift = argv[i];
            Opt.ShiftGiven = true;
        } else if (a.rfind("--shift=", 0) == 0) {
            Opt.Shift = a.substr(8);
            Opt.ShiftGiven = true;
        } else if (a == "--hash") {
            if (++i == argc) throw UsageError{"option '" + a + "' requires an argument"};
            Opt.Hash = argv[i];
        } else if (a.rfind("--hash=", 0) == 0) {
            Opt.Hash = a.substr(7);
        } else if (a.rfind("-s", 0) == 0) {
            Opt.Shift = a.substr(2);
            Opt.ShiftGiven = true;
        } else {
            throw UsageError{"unrecognised option '" + a + "'"};
        }
    }
    return Opt;
}

// The longest password taken: well above what the program's password fields
// hold (32,767 characters).
constexpr size_t MaxPassword = 65536;

// The typed or piped password. Its buffer is made once at its largest size,
// so that it never moves and leaves no copies behind; it is wiped at the end.
class TPassword {
public:
    TPassword() { FText.reserve(MaxPassword + 1); }
    ~TPassword() { SecureWipe(FText); }
    TPassword(const TPassword&) = delete;
    TPassword& operator=(const TPassword&) = delete;

    void Add(char c)
    {
        if (FText.size() == MaxPassword) throw Exception("The password is too long");
        FText += c;
    }
    std::string& Text() { return FText; }

private:
    std::string FText;
};

#ifdef _WIN32
HANDLE Console() { return GetStdHandle(STD_INPUT_HANDLE); }

bool StdinIsTerminal()
{
    DWORD Mode;
    return GetConsoleMode(Console(), &Mode) != 0;
}

DWORD SavedConsoleMode = 0;

BOOL WINAPI RestoreConsole(DWORD)
{
    SetConsoleMode(Console(), SavedConsoleMode);
    return FALSE;  // the default handler ends the program
}

void SetEcho(bool On)
{
    if (!On) {
        GetConsoleMode(Console(), &SavedConsoleMode);
        SetConsoleCtrlHandler(RestoreConsole, TRUE);
        SetConsoleMode(Console(), SavedConsoleMode & ~DWORD(ENABLE_ECHO_INPUT));
    } else {
        SetConsoleMode(Console(), SavedConsoleMode);
        SetConsoleCtrlHandler(RestoreConsole, FALSE);
    }
}

// A typed line in UTF-16, turned into the bytes that the program's own
// password fields give: the system's ANSI code page, not the console's.
void ReadTypedLine(TPassword& Password)
{
    std::wstring Wide;
    Wide.reserve(MaxPassword + 1);
    bool Ended = false;
    for (;;) {
        wchar_t c;
        DWORD Got = 0;
        if (!ReadConsoleW(Console(), &c, 1, &Got, nullptr) || Got == 0) break;
        if (c == L'\n') {
            Ended = true;
            break;
        }
        if (c == 26 && Wide.empty()) break;  // Ctrl+Z: end of input
        if (Wide.size() == MaxPassword) throw Exception("The password is too long");
        Wide += c;
    }
    if (!Wide.empty() && Wide.back() == L'\r') Wide.pop_back();
    if (!Ended && Wide.empty()) {
        SecureWipe(Wide.data(), Wide.size() * sizeof(wchar_t));
        throw Exception("No password given");
    }
    std::string Utf8 = Utf8Text(Wide);
    SecureWipe(Wide.data(), Wide.size() * sizeof(wchar_t));
    std::string Ansi = AnsiAsSystem(Utf8);
    SecureWipe(Utf8);
    for (char b : Ansi) Password.Add(b);
    SecureWipe(Ansi);
}
#else
bool StdinIsTerminal() { return isatty(0) != 0; }

termios SavedTerminal;

extern "C" void RestoreTerminal(int Signal)
{
    tcsetattr(0, TCSAFLUSH, &SavedTerminal);
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

constexpr int PromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void SetEcho(bool On)
{
    if (!On) {
        if (tcgetattr(0, &SavedTerminal) != 0) return;
        for (int Signal : PromptSignals) std::signal(Signal, RestoreTerminal);
        termios t = SavedTerminal;
        t.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(0, TCSAFLUSH, &t);
    } else {
        tcsetattr(0, TCSAFLUSH, &SavedTerminal);
        for (int Signal : PromptSignals) std::signal(Signal, SIG_DFL);
    }
}
#endif

// The first line of standard input, without its line end (LF or CR LF),
// taken as its bytes. End of input before any line is an error.
void ReadPipedLine(TPassword& Password)
{
    int c;
    bool Any = false;
    while ((c = std::getchar()) != EOF) {
        Any = true;
        if (c == '\n') break;
        Password.Add(char(c));
    }
    if (std::ferror(stdin)) throw Exception("Cannot read the password");
    if (!Any) throw Exception("No password given");
    std::string& Text = Password.Text();
    if (!Text.empty() && Text.back() == '\r') Text.pop_back();
}

// Reads the password into Password.
void ReadPassword(TPassword& Password)
{
    if (!StdinIsTerminal()) return ReadPipedLine(Password);
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    SetEcho(false);
    try {
#ifdef _WIN32
        ReadTypedLine(Password);
#else
        ReadPipedLine(Password);
#endif
    } catch (...) {
        SetEcho(true);
        std::fputs("\n", stderr);
        throw;
    }
    SetEcho(true);
    std::fputs("\n", stderr);
}

struct FileKey {
    uint8_t Bytes[16];
    FileKey()
    {
        TPassword Password;
        ReadPassword(Password);
        PasswordFileKey(Password.Text(), Bytes);
    }
    ~FileKey() { SecureWipe(Bytes); }
};

// --progress: the percentage on the standard error, each time it changes.
class PercentLine final : public TCipherProgress {
public:
    void Reached(int64_t Position, int64_t Size) override
    {
        const int Percent = FThrottle.Changed(Position, Size);
        if (Percent >= 0) std::fprintf(stderr, "\r%3d%%%s", Percent, Percent == 100 ? "\n" : "");
    }

private:
    TPercentThrottle FThrottle;
};

std::string Hex(const uint8_t* Data, size_t Size)
{
    std::string Text, Byte;
    for (size_t i = 0; i < Size; ++i) {
        HexDigits(2, Byte, Data[i]);
        Text += Byte;
    }
    return Text;
}

void RequireArgs(const Options& Opt, size_t Count)
{
    if (Opt.Args.size() != Count + 1)
        throw UsageError{"'" + Opt.Args[0] + "' takes " + std::to_string(Count) + " argument(s)"};
}

#ifdef _WIN32
// Which file a name reaches, asked of the file itself (opened without access
// to its data): any name of any length, links included.
bool FileIdentity(const std::string& Path, BY_HANDLE_FILE_INFORMATION& Info)
{
    const HANDLE File = CreateFileW(SystemPath(Path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (File == INVALID_HANDLE_VALUE) return false;
    const bool Known = GetFileInformationByHandle(File, &Info) != 0;
    CloseHandle(File);
    return Known;
}
#endif

bool SameFile(const std::string& A, const std::string& B)
{
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION InfoA, InfoB;
    return FileIdentity(A, InfoA) && FileIdentity(B, InfoB) &&
           InfoA.dwVolumeSerialNumber == InfoB.dwVolumeSerialNumber && InfoA.nFileIndexHigh == InfoB.nFileIndexHigh &&
           InfoA.nFileIndexLow == InfoB.nFileIndexLow;
#else
    std::error_code Error;
    return std::filesystem::equivalent(A, B, Error);
#endif
}

int CipherCommand(const Options& Opt, bool Encrypt)
{
    RequireArgs(Opt, 2);
    const std::string& In = Opt.Args[1];
    const std::string& Out = Opt.Args[2];
    if (SameFile(In, Out)) throw Exception("Input and output are the same file");
    FileKey Key;
    PercentLine Percent;
    // Written beside OUT and put in place only on success: a failure leaves
    // an existing OUT as it was.
    CipherFile(In, Out, Key.Bytes, 16, Encrypt, false, Opt.Progress ? &Percent : nullptr);
    return 0;
}

// A text from the command line as the program digests and protects it: on
// Windows in the system's ANSI code page (as the program's registry values
// and edit fields give it), elsewhere as its bytes.
std::string KeyTextBytes(const std::string& Text)
{
#ifdef _WIN32
    return AnsiAsSystem(Text);
#else
    return Text;
#endif
}

// The program's settings as far as check needs them: from its key in the
// registry on Windows (a missing value stays unset), none elsewhere. The
// key is only read: a check changes nothing.
struct StoredSettings {
    std::optional<std::string> Root, Hash, Shift;
};

StoredSettings ReadStoredSettings()
{
    StoredSettings Stored;
#ifdef _WIN32
    TRegistry Registry(HKEY_CURRENT_USER);
    if (Registry.OpenKey(SettingsKey, false)) {
        if (Registry.ValueExists(RootValue)) Stored.Root = Registry.ReadString(RootValue);
        if (Registry.ValueExists(HashValue)) Stored.Hash = Registry.ReadString(HashValue);
        if (Registry.ValueExists(ShiftValue)) Stored.Shift = Registry.ReadString(ShiftValue);
    }
#endif
    return Stored;
}

// dkcrypt's own folder, with its separator at the end.
std::string ProgramFolder()
{
#ifdef _WIN32
    return ExecutableFolder();
#else
    std::error_code Error;
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error) throw Exception("Cannot find the folder of dkcrypt");
    return Self.parent_path().string() + "/";
#endif
}

// The password record of the stored (protected) digest, unprotected under
// the key made from Shift, as the login dialog does it. Unlike the login,
// check refuses stored text that is not protected text.
TPasswordRecord StoredPassword(const std::string& Hash, const std::string& Shift)
{
    uint8_t Key[16];
    WipeOnExit Wipe(Key);
    KeyFromText(Key, 16, KeyTextBytes(Shift));
    TPasswordRecord Record(Hash);
    try {
        Record.Unprotect(Key);
    } catch (const Exception&) {
        throw Exception("The stored password digest is not valid protected text");
    }
    return Record;
}

int CheckCommand(const Options& Opt)
{
    if (Opt.Args.size() > 2) throw UsageError{"'check' takes at most 1 argument"};
    const StoredSettings Stored = ReadStoredSettings();
    const std::string ListName =
        Opt.Args.size() == 2 ? Opt.Args[1] : (Stored.Root ? *Stored.Root : ProgramFolder()) + SafeListName;
    const std::string Hash = Opt.Hash ? *Opt.Hash : Stored.Hash.value_or("");
    if (!TPasswordRecord(Hash).IsSet())
#ifdef _WIN32
        throw Exception("No password is set in the program's settings (or give --hash=TEXT)");
#else
        throw Exception("No stored password digest: give it with --hash=TEXT");
#endif
    const TPasswordRecord Record =
        StoredPassword(Hash, Opt.ShiftGiven ? Opt.Shift : Stored.Shift.value_or(DefaultShift));
    const TStringList Entries = ReadSafeList(ListName);

    // The password is refused outright when it is not the stored one: a
    // mistyped password would otherwise call every file unreadable.
    TPassword Password;
    ReadPassword(Password);
    if (!Record.Accepts(Password.Text())) throw Exception("The password is invalid: its digest is not the stored one");
    uint8_t Key[16];
    WipeOnExit Wipe(Key);
    PasswordFileKey(Password.Text(), Key);

    size_t Fine = 0;
    const std::vector<TEntryReport> Reports = CheckSafeList(Entries, Key);
    for (const TEntryReport& Report : Reports) {
        std::puts(ReportLine(Report).c_str());
        if (Report.State == TEntryState::Ok) ++Fine;
    }
    std::fflush(stdout);
    if (Fine == Reports.size()) return 0;
    std::fprintf(stderr, "dkcrypt: %zu of %zu entries of %s are not in the safe as they should be\n",
                 Reports.size() - Fine, Reports.size(), ListName.c_str());
    return 1;
}

int Run(const Options& Opt)
{
    if (Opt.Args.empty()) throw UsageError{"missing command"};
    const std::string& Command = Opt.Args[0];
    if (Command == "encrypt" || Command == "decrypt") return CipherCommand(Opt, Command == "encrypt");
    if (Command == "check") return CheckCommand(Opt);
    if (Command == "key") {
        RequireArgs(Opt, 0);
        FileKey Key;
        std::puts(Hex(Key.Bytes, 16).c_str());
        return 0;
    }
    if (Command == "digest") {
        RequireArgs(Opt, 2);
        const std::string& Name = Opt.Args[1];
        const int32_t Algorithm = Name == "md2" ? DigestMD2 : Name == "md4" ? DigestMD4 : Name == "md5" ? DigestMD5 : 0;
        if (!Algorithm) throw UsageError{"unknown digest '" + Name + "' (md2, md4 or md5)"};
        std::string Text;
        DigestText(Algorithm, KeyTextBytes(Opt.Args[2]), Text);
        std::puts(Text.c_str());
        return 0;
    }
    if (Command == "protect" || Command == "unprotect") {
        RequireArgs(Opt, 1);
        uint8_t Key[16];
        WipeOnExit Wipe(Key);
        KeyFromText(Key, 16, KeyTextBytes(Opt.Shift));
        std::string Result;
        CipherString(Command == "protect" ? KeyTextBytes(Opt.Args[1]) : Opt.Args[1], Key, 16, Command == "protect",
                     Result);
        std::fwrite(Result.data(), 1, Result.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    throw UsageError{"unknown command '" + Command + "'"};
}

// The arguments in UTF-8; on Windows taken from the wide command line, so
// that a name outside the code page arrives as it is.
std::vector<std::string> Arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    std::vector<std::string> Args;
#ifdef _WIN32
    Args = CommandLineArguments();
#else
    Args.assign(argv, argv + argc);
#endif
    return Args;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    try {
        return Run(ParseArguments(Arguments(argc, argv)));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dkcrypt: %s\nTry 'dkcrypt --help' for more information.\n", e.Text.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dkcrypt: %s\n", e.what());
        return 1;
    }
}
