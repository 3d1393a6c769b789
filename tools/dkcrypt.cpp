// dkcrypt: the safe's formats from the command line, for opening or checking
// encrypted files without the program (another machine, a script, recovery).
//
// The password is never taken from the command line: it is read from the
// terminal without echo, or as the first line of standard input.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "crypto/CryptoAPI.h"
#include "crypto/CryptoUtils.h"
#include "crypto/aes.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"
#include "crypto/wipe.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace dk;

// The program's own default for the key text that protects stored digests.
constexpr const char* DefaultShift = "581730264917385026491738";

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
    "\n"
    "Options:\n"
    "  -s, --shift=TEXT     key text for protect and unprotect\n"
    "                       (default: the program's default key text)\n"
    "  -p, --progress       show the progress of encrypt and decrypt on stderr\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "encrypt, decrypt and key read the password from the terminal without echo,\n"
    "or, when standard input is not a terminal, as its first line.\n"
    "IN is never changed; OUT is removed again when the operation fails.\n"
    "Exit status: 0 on success, 1 on failure, 2 on a usage error.\n";

struct UsageError {
    std::string Text;
};

struct Options {
    std::string Shift = DefaultShift;
    bool Progress = false;
    std::vector<std::string> Args;
};

Options ParseArguments(int argc, char** argv)
{
    Options Opt;
    bool OptionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (OptionsEnd || a.size() < 2 || a[0] != '-') {
            Opt.Args.push_back(a);
        } else if (a == "--") {
            OptionsEnd = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (a == "--version") {
            std::puts("dkcrypt 2.81");
            std::exit(0);
        } else if (a == "-p" || a == "--progress") {
            Opt.Progress = true;
        } else if (a == "-s" || a == "--shift") {
            if (++i == argc) throw UsageError{"option '" + a + "' requires an argument"};
            Opt.Shift = argv[i];
        } else if (a.rfind("--shift=", 0) == 0) {
            Opt.Shift = a.substr(8);
        } else if (a.rfind("-s", 0) == 0 && a[1] == 's') {
            Opt.Shift = a.substr(2);
        } else {
            throw UsageError{"unrecognised option '" + a + "'"};
        }
    }
    return Opt;
}

#ifdef _WIN32
bool StdinIsTerminal()
{
    DWORD Mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &Mode) != 0;
}

void SetEcho(bool On)
{
    HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
    DWORD Mode;
    GetConsoleMode(In, &Mode);
    SetConsoleMode(In, On ? Mode | ENABLE_ECHO_INPUT : Mode & ~DWORD(ENABLE_ECHO_INPUT));
}
#else
bool StdinIsTerminal() { return isatty(0) != 0; }

void SetEcho(bool On)
{
    termios t;
    if (tcgetattr(0, &t) != 0) return;
    if (On)
        t.c_lflag |= ECHO;
    else
        t.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(0, TCSAFLUSH, &t);
}
#endif

// The first line of standard input, without its line end (LF or CR LF).
std::string ReadPassword()
{
    const bool Terminal = StdinIsTerminal();
    if (Terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        SetEcho(false);
    }
    std::string Line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') Line += char(c);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Terminal) {
        SetEcho(true);
        std::fputs("\n", stderr);
    }
    if (c == EOF && Line.empty() && !Terminal && std::ferror(stdin)) throw Exception("Cannot read the password");
    return Line;
}

struct FileKey {
    uint8_t Bytes[16];
    FileKey()
    {
        std::string Password = ReadPassword();
        KeyFromText(Bytes, 16, Password);
        SecureWipe(Password);
    }
    ~FileKey() { SecureWipe(Bytes); }
};

// Called every 64 bytes: does nothing but compare until the next whole
// percent is reached.
void ShowProgress(int64_t Position, int64_t Size)
{
    static int64_t Next = 0;
    if (Position < Next) return;
    const int Percent = Size > 0 ? int(Position / Size * 100 + Position % Size * 100 / Size) : 100;
    Next = Percent < 100 ? Size / 100 * (Percent + 1) + Size % 100 * (Percent + 1) / 100 : INT64_MAX;
    std::fprintf(stderr, "\r%3d%%%s", Percent, Percent == 100 ? "\n" : "");
}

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

int CipherCommand(const Options& Opt, bool Encrypt)
{
    RequireArgs(Opt, 2);
    const std::string& In = Opt.Args[1];
    const std::string& Out = Opt.Args[2];
    std::error_code ec;
    if (std::filesystem::equivalent(In, Out, ec)) throw Exception("Input and output are the same file");
    FileKey Key;
    if (Opt.Progress) ProgressHook = ShowProgress;
    try {
        CipherFile(In, Out, Key.Bytes, 16, Encrypt);
    } catch (const EFCreateError&) {
        throw;  // nothing of ours to remove
    } catch (...) {
        std::remove(Out.c_str());
        throw;
    }
    return 0;
}

int Run(const Options& Opt)
{
    if (Opt.Args.empty()) throw UsageError{"missing command"};
    const std::string& Command = Opt.Args[0];
    if (Command == "encrypt" || Command == "decrypt") return CipherCommand(Opt, Command == "encrypt");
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
        DigestText(Algorithm, Opt.Args[2], Text);
        std::puts(Text.c_str());
        return 0;
    }
    if (Command == "protect" || Command == "unprotect") {
        RequireArgs(Opt, 1);
        uint8_t Key[16];
        WipeOnExit Wipe(Key);
        KeyFromText(Key, 16, Opt.Shift);
        std::string Result;
        CipherString(Opt.Args[1], Key, 16, Command == "protect", Result);
        std::fwrite(Result.data(), 1, Result.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    throw UsageError{"unknown command '" + Command + "'"};
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    try {
        return Run(ParseArguments(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "dkcrypt: %s\nTry 'dkcrypt --help' for more information.\n", e.Text.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dkcrypt: %s\n", e.what());
        return 1;
    }
}
