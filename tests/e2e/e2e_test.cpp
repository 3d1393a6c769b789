// The program end to end, worked only through its windows, as a person
// would: the first start with files on its command line (the wizard, then
// the login), later starts that hand files over, a long file and its
// progress window, the settings window, the exit and what it stores, dkcrypt
// on what is left in the safe, a restart that is cancelled, and the Explorer
// entry of dkess.dll starting the program. The program is a copy of the
// built dkess.exe in the test's own folder, which is its `root` as well, so
// that files.dat lands there. Pictures of its windows go to SHOTS_DIR.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExplorerEntry.h"
#include "Person.h"
#include "TempFolder.h"
#include "WinePaths.h"
#include "app/names.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Handles.h"
#include "crypto/aes.h"
#include "crypto/keydigest.h"
#include "shellext/ContextM.h"

namespace dk::e2e {
namespace {

using test::Exists;
using test::FromBuildPath;

const std::string Password = "correct horse";
const std::string WrongPassword = "correct hose";
const std::string NewPassword = "battery staple";

const char MismatchText[] = "The password and confirmation do not match, please re-enter!";
const char InvalidText[] = "The Password is invalid! Try again.";
const char DecryptFirstText[] = "You must decrypt all files before changing your password";

// Long enough for the progress window to be seen and Cancel pressed while
// the file is under way, and beyond 2 GiB.
constexpr int64_t LongFileSize = int64_t(3) << 30;
// The encrypted form adds one block: the last bytes and their count.
constexpr int64_t BlockSize = 16;

int64_t SizeOf(const std::string& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!GetFileAttributesExW(WideText(Path).c_str(), GetFileExInfoStandard, &Data)) return -1;
    return int64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
}

// Bytes of a file from an offset; "" when they cannot all be read.
std::string BytesAt(const std::string& Path, int64_t Offset, size_t Count)
{
    THandle File(
        CreateFileW(WideText(Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!File) return {};
    LARGE_INTEGER At;
    At.QuadPart = Offset;
    std::string Bytes(Count, '\0');
    DWORD Got = 0;
    if (!SetFilePointerEx(File.Get(), At, nullptr, FILE_BEGIN) ||
        !ReadFile(File.Get(), Bytes.data(), DWORD(Count), &Got, nullptr) || Got != Count)
        return {};
    return Bytes;
}

// A file of this size that holds zeros and takes no room (sparse on the
// file systems the tests run on).
bool MakeLongFile(const std::string& Path, int64_t Size)
{
    THandle File(CreateFileW(WideText(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    LARGE_INTEGER End;
    End.QuadPart = Size;
    return File && SetFilePointerEx(File.Get(), End, nullptr, FILE_BEGIN) && SetEndOfFile(File.Get());
}

// Contents that differ from file to file, of the given length.
std::string SampleBytes(unsigned Seed, size_t Length)
{
    std::string Bytes(Length, '\0');
    uint32_t State = 0x9E3779B9u * (Seed + 1);
    for (char& B : Bytes) {
        State = State * 1664525u + 1013904223u;
        B = char(State >> 24);
    }
    return Bytes;
}

// ---- Processes -------------------------------------------------------------------

struct TProcess {
    std::shared_ptr<void> Handle;
    DWORD Id = 0;
    explicit operator bool() const { return Handle != nullptr; }
};

TProcess OwnProcess(HANDLE Handle, DWORD Id)
{
    return TProcess{std::shared_ptr<void>(Handle, [](void* H) { CloseHandle(H); }), Id};
}

// The exit code once the process has ended within the limit.
std::optional<DWORD> ExitCodeWithin(const TProcess& Process, std::chrono::milliseconds Limit)
{
    if (!Process || WaitForSingleObject(Process.Handle.get(), DWORD(Limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD Code = 0;
    if (!GetExitCodeProcess(Process.Handle.get(), &Code)) return std::nullopt;
    return Code;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// What a run of dkcrypt gave: its exit code (none when it did not end in
// time) and what it wrote to its standard output and error.
struct TRun {
    std::optional<DWORD> Code;
    std::string Output;
};

// Runs a console program with Input as its standard input.
TRun RunWithInput(const std::string& CommandLine, const std::string& Input)
{
    TRun Run;
    SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
    HANDLE InRead = nullptr, InWrite = nullptr, OutRead = nullptr, OutWrite = nullptr;
    if (!CreatePipe(&InRead, &InWrite, &Inherit, 0)) return Run;
    if (!CreatePipe(&OutRead, &OutWrite, &Inherit, 0)) {
        CloseHandle(InRead);
        CloseHandle(InWrite);
        return Run;
    }
    SetHandleInformation(InWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(OutRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = InRead;
    Startup.hStdOutput = OutWrite;
    Startup.hStdError = OutWrite;
    PROCESS_INFORMATION Info{};
    std::wstring Line = WideText(CommandLine);
    const bool Started = CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &Startup, &Info);
    CloseHandle(InRead);
    CloseHandle(OutWrite);
    if (Started) {
        DWORD Written = 0;
        WriteFile(InWrite, Input.data(), DWORD(Input.size()), &Written, nullptr);
    }
    CloseHandle(InWrite);
    if (Started) {
        CloseHandle(Info.hThread);
        const TProcess Process = OwnProcess(Info.hProcess, Info.dwProcessId);
        const auto Deadline = TClock::now() + 60s;
        for (;;) {
            DWORD Available = 0;
            if (!PeekNamedPipe(OutRead, nullptr, 0, nullptr, &Available, nullptr)) break;  // the writer is gone
            if (Available > 0) {
                std::string Chunk(Available, '\0');
                DWORD Got = 0;
                if (!ReadFile(OutRead, Chunk.data(), Available, &Got, nullptr)) break;
                Run.Output.append(Chunk, 0, Got);
                continue;
            }
            if (TClock::now() > Deadline) break;
            Sleep(20);
        }
        Run.Code = ExitCodeWithin(Process, 10s);
        if (!Run.Code) TerminateProcess(Info.hProcess, 1);
    }
    CloseHandle(OutRead);
    return Run;
}

// ---- The registry ---------------------------------------------------------------

struct TValue {
    DWORD Type = REG_NONE;
    std::string Data;
    bool operator==(const TValue&) const = default;
};

std::wstring SettingsKeyName() { return WideText(SettingsKey); }

// Every value of the program's settings key, by name, as stored.
std::map<std::string, TValue> SettingsValues()
{
    std::map<std::string, TValue> Values;
    HKEY Key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKeyName().c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS) return Values;
    for (DWORD Index = 0;; ++Index) {
        wchar_t Name[256];
        DWORD NameLength = 256, Type = 0, Size = 0;
        if (RegEnumValueW(Key, Index, Name, &NameLength, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS) break;
        TValue Value{Type, std::string(Size, '\0')};
        NameLength = 256;
        if (RegEnumValueW(Key, Index, Name, &NameLength, nullptr, &Type, reinterpret_cast<BYTE*>(Value.Data.data()),
                          &Size) != ERROR_SUCCESS)
            break;
        Value.Data.resize(Size);
        Values[Utf8Text(Name)] = Value;
    }
    RegCloseKey(Key);
    return Values;
}

// The text of a REG_SZ value, without its terminator.
std::string StringOf(const TValue& Value)
{
    std::wstring Text(Value.Data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(Text.data(), Value.Data.data(), Text.size() * sizeof(wchar_t));
    while (!Text.empty() && Text.back() == L'\0') Text.pop_back();
    return Utf8Text(Text);
}

void SetSetting(const char* Name, const std::string& Text)
{
    HKEY Key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKeyName().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr),
        ERROR_SUCCESS);
    const std::wstring Value = WideText(Text);
    EXPECT_EQ(RegSetValueExW(Key, WideText(Name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                             DWORD((Value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(Key);
}

void SetRoot(const std::string& Root) { SetSetting(RootValue, Root); }

void DeleteSettingsKey() { RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKeyName().c_str()); }

bool IsBase64(const std::string& Text)
{
    for (char C : Text)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '+' && C != '/' && C != '=') return false;
    return true;
}

// While it lives, answers every message box captioned "Error" that this
// process shows (the Explorer entry's own complaints) and keeps their texts.
class TErrorBoxes {
public:
    TErrorBoxes()
        : FThread([this] {
              while (!FStop) {
                  if (TBox Box = MessageBoxOf(GetCurrentProcessId(), L"Error")) {
                      {
                          std::lock_guard<std::mutex> Guard(FLock);
                          FTexts.push_back(Box.Text);
                      }
                      AnswerOk(Box.Window);
                  }
                  Sleep(20);
              }
          })
    {
    }
    ~TErrorBoxes()
    {
        FStop = true;
        FThread.join();
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FTexts;
    }

private:
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::vector<std::string> FTexts;
    std::thread FThread;
};

// ---- The scenario -------------------------------------------------------------------

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program still running from elsewhere would take the files of
        // every start here.
        THandle Running(OpenMutexW(SYNCHRONIZE, FALSE, L"Dorva Kess"));
        ASSERT_FALSE(Running) << "Dorva Kess is running in this Wine prefix already";
        DeleteSettingsKey();

        Folder = std::make_unique<test::TTempFolder>("e2e");
        Root = Folder->Path();
        Program = Root + ProgramName;
        ASSERT_TRUE(CopyFileW(WideText(FromBuildPath(DKESS_EXE)).c_str(), WideText(Program).c_str(), FALSE));
        ASSERT_NO_FATAL_FAILURE(SetRoot(Root));

        const struct {
            const char* Name;
            size_t Length;
        } Files[] = {{"a.txt", 37}, {"b b.txt", 4096}, {"c.txt", 0}, {"d.txt", 100003},
                     {"e.txt", 15}, {"f.txt", 16},     {"g.txt", 1}};
        unsigned Seed = 0;
        for (const auto& File : Files) {
            Plain[File.Name] = SampleBytes(Seed++, File.Length);
            test::WriteBytes(PathOf(File.Name), Plain[File.Name]);
        }

        Shots = FromBuildPath(SHOTS_DIR) + "\\";
        std::error_code Ignored;
        std::filesystem::create_directories(std::filesystem::path(WideText(Shots)), Ignored);
    }

    void TearDown() override
    {
        // Whatever a failed step left running ends here, so that the next
        // run finds no instance and the folder can go.
        for (const TProcess& Process : Processes)
            if (WaitForSingleObject(Process.Handle.get(), 0) == WAIT_TIMEOUT) {
                TerminateProcess(Process.Handle.get(), 1);
                WaitForSingleObject(Process.Handle.get(), 10000);
            }
        DeleteSettingsKey();
        Folder.reset();
    }

    std::string PathOf(const std::string& Name) const { return Root + Name; }

    // Starts the program (the copy, unless another is named) in the test's
    // folder with these arguments.
    TProcess Start(const std::vector<std::string>& Arguments, const std::string& Which = {})
    {
        std::string Line = Quoted(Which.empty() ? Program : Which);
        for (const auto& Argument : Arguments) Line += " " + Quoted(Argument);
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        PROCESS_INFORMATION Info{};
        std::wstring Wide = WideText(Line);
        if (!CreateProcessW(nullptr, Wide.data(), nullptr, nullptr, FALSE, 0, nullptr, WideText(Root).c_str(), &Startup,
                            &Info))
            return {};
        CloseHandle(Info.hThread);
        Processes.push_back(OwnProcess(Info.hProcess, Info.dwProcessId));
        return Processes.back();
    }

    // The process of a window the test did not start itself.
    TProcess Adopt(HWND Window)
    {
        const DWORD Id = ProcessOf(Window);
        HANDLE Handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, Id);
        if (!Handle) return {};
        Processes.push_back(OwnProcess(Handle, Id));
        return Processes.back();
    }

    // Takes the window's picture, and looks at it as a person would: every
    // text can be read whole.
    void LookAt(HWND Window, const std::string& Name, std::chrono::milliseconds Still = 5s)
    {
        EXPECT_TRUE(SaveWindowPicture(Window, Shots + Name + ".bmp", Still)) << "no picture of " << Name;
        EXPECT_EQ(OverlappingLabels(Window), std::vector<std::string>()) << Name << ": labels over one another";
        EXPECT_EQ(MemosCutShort(Window), std::vector<std::string>()) << Name << ": text cut short";
    }

    // The safe as the main window lists it: file names, each in the test's folder.
    void ExpectListed(HWND Window, const std::vector<std::string>& Names)
    {
        std::vector<std::vector<std::string>> Wanted;
        for (const auto& Name : Names) Wanted.push_back({Name, Root});
        const std::vector<HWND> Lists = VisibleChildren(Window, L"SysListView32");
        ASSERT_EQ(Lists.size(), 1u);
        std::vector<std::vector<std::string>> Rows;
        EXPECT_TRUE(PollFor([&] { return (Rows = ListRows(Lists[0], 2)) == Wanted; }, 10s))
            << "the list shows " << ::testing::PrintToString(Rows) << ", not " << ::testing::PrintToString(Wanted);
    }

    // The file is in the safe: only its encrypted form is there.
    void ExpectInSafe(const std::string& Name)
    {
        EXPECT_TRUE(Exists(PathOf(Name) + EncryptedExtension)) << Name;
        EXPECT_FALSE(Exists(PathOf(Name))) << Name;
    }

    // The file is out of the safe (or never went in): plain, with what it
    // held at first.
    void ExpectPlain(const std::string& Name)
    {
        EXPECT_FALSE(Exists(PathOf(Name) + EncryptedExtension)) << Name;
        ASSERT_TRUE(Exists(PathOf(Name))) << Name;
        EXPECT_TRUE(test::ReadBytes(PathOf(Name)) == Plain.at(Name)) << Name << " is not as it was";
    }

    // A later start with these arguments, in the test's folder: it must
    // hand them over and end with 0 once they are processed.
    void HandOver(const std::vector<std::string>& Arguments, std::chrono::milliseconds Limit = 60s)
    {
        const TProcess Later = Start(Arguments);
        ASSERT_TRUE(Later);
        const auto Code = ExitCodeWithin(Later, Limit);
        ASSERT_TRUE(Code) << "the later start did not end";
        EXPECT_EQ(*Code, 0u);
    }

    // dkcrypt decrypts the encrypted form of the file under the password
    // into a file of its own, which must hold what the file held at first.
    void ExpectDkcryptOpens(const std::string& Name, const std::string& Under = Password)
    {
        const std::string Out = PathOf(Name + ".dkcrypt");
        const TRun Run = RunWithInput(Quoted(FromBuildPath(DKCRYPT_EXE)) + " decrypt " +
                                          Quoted(PathOf(Name) + EncryptedExtension) + " " + Quoted(Out),
                                      Under + "\n");
        ASSERT_TRUE(Run.Code) << "dkcrypt did not end";
        EXPECT_EQ(*Run.Code, 0u) << Run.Output;
        EXPECT_TRUE(test::ReadBytes(Out) == Plain.at(Name)) << Name << ": dkcrypt gives other bytes";
        DeleteFileW(WideText(Out).c_str());
    }

    // The stored form of a password's digest, as dkcrypt makes it.
    std::string StoredDigestByDkcrypt(const std::string& Text)
    {
        const std::string Dkcrypt = Quoted(FromBuildPath(DKCRYPT_EXE));
        const TRun Digest = RunWithInput(Dkcrypt + " digest md5 " + Quoted(Text), "");
        if (!Digest.Code || *Digest.Code != 0) return "(dkcrypt digest failed: " + Digest.Output + ")";
        const std::string Hex = Digest.Output.substr(0, Digest.Output.find_first_of("\r\n"));
        const TRun Protect = RunWithInput(Dkcrypt + " protect " + Hex, "");
        if (!Protect.Code || *Protect.Code != 0) return "(dkcrypt protect failed: " + Protect.Output + ")";
        return Protect.Output.substr(0, Protect.Output.find_first_of("\r\n"));
    }

    // Types the text into a login's field and presses its Ok.
    void LogIn(HWND Login, const std::string& Text)
    {
        const std::vector<HWND> Fields = TextFields(Login);
        ASSERT_EQ(Fields.size(), 1u);
        ASSERT_TRUE(Clear(Fields[0]));
        ASSERT_TRUE(Type(Fields[0], Text));
        ClickAt(Login, LoginOk);
    }

    // The running instance's login takes the password (it is the login,
    // not the wizard); its main window.
    void LogInToInstance(const std::string& Text = Password)
    {
        const HWND Login = WaitForForm(L"Autorization...", Instance.Id);
        ASSERT_TRUE(Login) << "the login did not appear";
        EXPECT_FALSE(FormWindow(L"Administration Password", Instance.Id)) << "the wizard appeared";
        ASSERT_NO_FATAL_FAILURE(LogIn(Login, Text));
        Main = WaitForForm(L"Dorva Kess", Instance.Id, 60s);
        ASSERT_TRUE(Main) << "the main window did not appear";
    }

    // Types a password into the login that it must refuse; what it said.
    std::string LoginRefuses(HWND Login, const std::string& Text)
    {
        LogIn(Login, Text);
        const TBox Box = WaitForMessageBox(ProcessOf(Login));
        if (!Box) return "(nothing)";
        AnswerOk(Box.Window);
        return Box.Text;
    }

    // Types the password into both fields of the wizard's first page and
    // presses Next; the Finish button of the closing page.
    HWND ChooseInWizard(HWND Wizard, const std::string& Text)
    {
        const std::vector<HWND> Fields = TextFields(Wizard);
        if (!ClearAll(Fields) || !TypeInto(Fields, Text)) return nullptr;
        Press(ButtonOf(Wizard, "Next >"));
        return PollFor([&] { return ButtonOf(Wizard, "Finish"); }, 10s);
    }

    void FirstStartAsksForANewPasswordThenLogsIn();
    void LaterStartHandsFilesOver();
    void AddButtonPutsAChosenFileIn();
    void CancelDuringALongFileLeavesTheRest();
    void SettingsKeepThePasswordWhileTheSafeHoldsFiles();
    void CloseStoresTheSettingsAndTheSafeList();
    void RestartAsksForThePasswordAndCancelWritesNothing();
    void ExplorerEntryStartsTheProgram();

    std::unique_ptr<test::TTempFolder> Folder;
    std::string Root, Program, Shots;
    std::map<std::string, std::string> Plain;  // each file's first contents, by name
    std::vector<TProcess> Processes;           // every process of the program this test saw
    TProcess Instance;                         // the running instance
    HWND Main = nullptr;                       // its main window
};

void EndToEnd::FirstStartAsksForANewPasswordThenLogsIn()
{
    Instance = Start({PathOf("a.txt"), PathOf("b b.txt")});
    ASSERT_TRUE(Instance);
    const DWORD Id = Instance.Id;

    // The wizard: a password and its confirmation that differ are refused.
    const HWND Wizard = WaitForForm(L"Administration Password", Id);
    ASSERT_TRUE(Wizard) << "the wizard did not appear";
    EXPECT_FALSE(FormWindow(L"Autorization...", Id));
    const std::vector<HWND> Fields = TextFields(Wizard);
    ASSERT_EQ(Fields.size(), 2u);
    ASSERT_TRUE(ButtonOf(Wizard, "Next >"));
    for (const char* Button : {"< Back", "Cancel", "Help"}) EXPECT_TRUE(ButtonOf(Wizard, Button)) << Button;
    LookAt(Wizard, "wizard");

    ASSERT_TRUE(Type(Fields[0], Password)) << "the first key did not reach the first field";
    PressKey(Wizard, VK_TAB);
    ASSERT_TRUE(Type(Fields[1], WrongPassword));
    Press(ButtonOf(Wizard, "Next >"));
    TBox Box = WaitForMessageBox(Id);
    ASSERT_TRUE(Box) << "no message about the differing confirmation";
    EXPECT_EQ(Box.Text, MismatchText);
    ASSERT_TRUE(AnswerOk(Box.Window));
    EXPECT_TRUE(ButtonOf(Wizard, "Next >")) << "the wizard went on";

    // The same text in both, typed afresh: the closing page, and Finish.
    ASSERT_TRUE(ClearAll(Fields));
    ASSERT_TRUE(TypeInto(Fields, Password));
    Press(ButtonOf(Wizard, "Next >"));
    const HWND Finish = PollFor([&] { return ButtonOf(Wizard, "Finish"); }, 10s);
    ASSERT_TRUE(Finish) << "the wizard did not take the password";
    const std::vector<std::string> Memos = MemoTexts(Wizard);
    ASSERT_EQ(Memos.size(), 1u);
    EXPECT_EQ(Memos[0].rfind("Congratulations!", 0), 0u) << Memos[0];
    EXPECT_TRUE(TextFields(Wizard).empty()) << "the password page is still shown";
    LookAt(Wizard, "wizard-done");
    Press(Finish);

    // The login: a wrong password is refused, the right one lets the
    // program go on.
    const HWND Login = WaitForForm(L"Autorization...", Id);
    ASSERT_TRUE(Login) << "the login did not appear";
    EXPECT_FALSE(FormWindow(L"Administration Password", Id));
    LookAt(Login, "login");
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, WrongPassword));
    Box = WaitForMessageBox(Id);
    ASSERT_TRUE(Box) << "no message about the wrong password";
    EXPECT_EQ(Box.Text, InvalidText);
    ASSERT_TRUE(AnswerOk(Box.Window));
    EXPECT_TRUE(IsWindowVisible(Login));
    EXPECT_FALSE(FormWindow(L"Dorva Kess", Id));
    for (const char* Name : {"a.txt", "b b.txt"}) EXPECT_TRUE(Exists(PathOf(Name))) << "processed before the login";
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Password));

    // The command line's files go into the safe, and the main window lists them.
    Main = WaitForForm(L"Dorva Kess", Id, 60s);
    ASSERT_TRUE(Main) << "the main window did not appear";
    ASSERT_NO_FATAL_FAILURE(ExpectListed(Main, {"a.txt", "b b.txt"}));
    ExpectInSafe("a.txt");
    ExpectInSafe("b b.txt");
    LookAt(Main, "main");
}

void EndToEnd::LaterStartHandsFilesOver()
{
    // Relative names, in the later start's folder: one to put in, one to take out.
    ASSERT_NO_FATAL_FAILURE(HandOver({"c.txt", "a.txt.DorvaKess"}));
    // Done when the later start has ended.
    ExpectInSafe("c.txt");
    ExpectPlain("a.txt");
    ExpectListed(Main, {"b b.txt", "c.txt"});
}

void EndToEnd::AddButtonPutsAChosenFileIn()
{
    ClickAt(Main, MainAdd);
    const HWND Open = PollFor([&] { return DialogOf(Instance.Id, L"Open"); });
    ASSERT_TRUE(Open) << "the Add button did not open the file dialog";
    const std::vector<HWND> Fields = TextFields(Open);
    ASSERT_FALSE(Fields.empty());
    ASSERT_TRUE(Type(Fields.back(), PathOf("g.txt")));
    const HWND OpenButton = ButtonOf(Open, "&Open");
    ASSERT_TRUE(OpenButton);
    Press(OpenButton);
    ASSERT_TRUE(PollFor([&] { return !IsWindow(Open) || !IsWindowVisible(Open); }, 10s)) << "the dialog stayed";
    ExpectListed(Main, {"b b.txt", "c.txt", "g.txt"});
    ExpectInSafe("g.txt");
}

void EndToEnd::CancelDuringALongFileLeavesTheRest()
{
    ASSERT_TRUE(MakeLongFile(PathOf("long.bin"), LongFileSize));
    const TProcess Later = Start({"long.bin", "f.txt"});
    ASSERT_TRUE(Later);

    const HWND Progress = WaitForForm(L"Processing...", Instance.Id);
    ASSERT_TRUE(Progress) << "no progress window";
    const std::vector<HWND> Bars = VisibleChildren(Progress, L"msctls_progress32");
    ASSERT_EQ(Bars.size(), 1u);
    const LRESULT Shown = PollFor(
        [&] {
            const LRESULT Percent = Ask(Bars[0], PBM_GETPOS);
            return Percent > 0 && Percent < 100 ? Percent : 0;
        },
        60s);
    ASSERT_GT(Shown, 0) << "the progress did not move";
    // The labels name the file under way and its folder, and the line below
    // says how far the batch of two files has come.
    std::vector<std::string> Labels;
    std::string Line;
    for (HWND Label : VisibleChildren(Progress, L"Static")) {
        const std::string Text = Utf8TextOf(Label);
        if (Text.starts_with("File ")) Line = Text;
        else Labels.push_back(Text);
    }
    EXPECT_EQ(Labels, (std::vector<std::string>{"long.bin", Root}));
    EXPECT_TRUE(Line.starts_with("File 1 of 2 · ")) << Line;
    EXPECT_NE(Line.find(" of 3.0 GB"), std::string::npos) << Line;
    LookAt(Progress, "progress", 300ms);

    ASSERT_LT(Ask(Bars[0], PBM_GETPOS), 90) << "the file was nearly done before Cancel could be pressed";
    ClickAt(Progress, ProgressCancel);
    EXPECT_TRUE(PollFor([&] { return !IsWindowVisible(Progress); }, 10s)) << "Cancel left the progress window open";

    // Cancel answers the later start at once, while the file under way is
    // still being finished.
    const auto Code = ExitCodeWithin(Later, 30s);
    ASSERT_TRUE(Code) << "the later start did not end";
    EXPECT_EQ(*Code, 0u);
    // The file under way is finished whole; the one after it is left alone.
    EXPECT_TRUE(PollFor([&] { return !Exists(PathOf("long.bin")); }, 180s)) << "long.bin was not finished";
    EXPECT_EQ(SizeOf(PathOf("long.bin") + EncryptedExtension), LongFileSize + BlockSize);
    ExpectPlain("f.txt");
    ExpectListed(Main, {"b b.txt", "c.txt", "g.txt", "long.bin"});
}

void EndToEnd::SettingsKeepThePasswordWhileTheSafeHoldsFiles()
{
    const DWORD Id = Instance.Id;
    ClickAt(Main, MainSettings);
    const HWND Settings = WaitForForm(L"Settings", Id);
    ASSERT_TRUE(Settings) << "the settings button did not open the settings";
    std::vector<HWND> Fields = TextFields(Settings);
    ASSERT_EQ(Fields.size(), 2u);
    const HWND Ok = ButtonOf(Settings, "&Ok");
    const HWND Mask = ButtonOf(Settings, "Mask password with asterisk");
    ASSERT_TRUE(Ok);
    ASSERT_TRUE(Mask);
    // Opened while the safe holds files: the password fields take no input.
    EXPECT_FALSE(Usable(Fields[0]));
    EXPECT_FALSE(Usable(Fields[1]));
    LookAt(Settings, "settings");

    const std::vector<HWND> Tabs = VisibleChildren(Settings, L"SysTabControl32");
    ASSERT_EQ(Tabs.size(), 1u);
    ASSERT_TRUE(ClickTab(Tabs[0], 1)) << "the About tab did not open";
    std::vector<std::string> Labels;
    for (HWND Label : VisibleChildren(Settings, L"Static")) Labels.push_back(Utf8TextOf(Label));
    EXPECT_NE(std::find(Labels.begin(), Labels.end(), "Version " DK_VERSION), Labels.end())
        << ::testing::PrintToString(Labels);
    LookAt(Settings, "settings-about");
    ASSERT_TRUE(ClickTab(Tabs[0], 0));

    // Keys typed now reach no password field.
    EXPECT_FALSE(Type(Fields[0], NewPassword));
    EXPECT_EQ(TextOf(Fields[1]), L"");
    PostMessageW(Settings, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PollFor([&] { return !IsWindowVisible(Settings); }, 10s));

    // Every file taken out (all rows chosen, then Decrypt): opened now,
    // the window lets the password be changed...
    const std::vector<HWND> Lists = VisibleChildren(Main, L"SysListView32");
    ASSERT_EQ(Lists.size(), 1u);
    ASSERT_TRUE(SelectAllRows(Lists[0]));
    ClickAt(Main, MainDecrypt);
    ASSERT_TRUE(PollFor([&] { return Ask(Lists[0], LVM_GETITEMCOUNT) == 0; }, 120s)) << "the safe did not empty";
    ASSERT_TRUE(PollFor([&] { return !FormWindow(L"Processing...", Id); }, 30s));
    for (const char* Name : {"b b.txt", "c.txt", "g.txt"}) ExpectPlain(Name);
    EXPECT_FALSE(Exists(PathOf("long.bin") + EncryptedExtension));
    EXPECT_EQ(SizeOf(PathOf("long.bin")), LongFileSize);
    for (int64_t Offset : {int64_t(0), (int64_t(2) << 30) - 8, LongFileSize - 64})
        EXPECT_EQ(BytesAt(PathOf("long.bin"), Offset, 64), std::string(64, '\0')) << "at " << Offset;
    DeleteFileW(WideText(PathOf("long.bin")).c_str());
    ExpectListed(Main, {});

    ClickAt(Main, MainSettings);
    ASSERT_TRUE(PollFor([&] { return IsWindowVisible(Settings); }, 30s)) << InputState(Main);
    Fields = TextFields(Settings);
    ASSERT_EQ(Fields.size(), 2u);
    EXPECT_TRUE(Usable(Fields[0]));
    EXPECT_TRUE(Usable(Fields[1]));

    // ...but a file comes in while it stands open: the change is refused still.
    ASSERT_NO_FATAL_FAILURE(HandOver({"d.txt"}));
    ExpectInSafe("d.txt");
    ExpectListed(Main, {"d.txt"});
    ASSERT_TRUE(IsWindowVisible(Settings));
    ASSERT_TRUE(ClearAll(Fields));
    ASSERT_TRUE(TypeInto(Fields, NewPassword));
    // The mask option is kept whatever becomes of the password.
    Press(Mask);
    ASSERT_TRUE(PollFor([&] { return Ask(Mask, BM_GETCHECK) == BST_CHECKED; }, 10s));
    Press(Ok);
    TBox Box = WaitForMessageBox(Id);
    ASSERT_TRUE(Box) << "the password was changed with a file in the safe";
    EXPECT_EQ(Box.Text, DecryptFirstText);
    ASSERT_TRUE(AnswerOk(Box.Window));
    PostMessageW(Settings, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PollFor([&] { return !IsWindowVisible(Settings); }, 10s));
}

void EndToEnd::CloseStoresTheSettingsAndTheSafeList()
{
    PostMessageW(Main, WM_CLOSE, 0, 0);
    const auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);

    const std::map<std::string, TValue> Values = SettingsValues();
    const auto Value = [&](const char* Name) {
        const auto Found = Values.find(Name);
        return Found == Values.end() ? TValue{} : Found->second;
    };
    const TValue Stored = Value(RootValue), Hash = Value(HashValue), Mask = Value(MaskValue), Shift = Value(ShiftValue);
    ASSERT_EQ(Stored.Type, DWORD(REG_SZ));
    EXPECT_EQ(StringOf(Stored), Root);
    ASSERT_EQ(Hash.Type, DWORD(REG_SZ));
    EXPECT_EQ(StringOf(Hash).size(), 64u) << StringOf(Hash);
    EXPECT_TRUE(IsBase64(StringOf(Hash))) << StringOf(Hash);
    // Still the first password's, in the form dkcrypt gives.
    EXPECT_EQ(StringOf(Hash), StoredDigestByDkcrypt(Password));
    ASSERT_EQ(Mask.Type, DWORD(REG_DWORD));
    ASSERT_EQ(Mask.Data.size(), sizeof(DWORD));
    DWORD MaskNumber = 0;
    std::memcpy(&MaskNumber, Mask.Data.data(), sizeof MaskNumber);
    EXPECT_EQ(MaskNumber, 1u);
    ASSERT_EQ(Shift.Type, DWORD(REG_SZ));
    EXPECT_EQ(StringOf(Shift), DefaultShift);

    EXPECT_EQ(test::ReadBytes(PathOf(SafeListName)), PathOf("d.txt") + "\r\n");
    ExpectDkcryptOpens("d.txt");
}

void EndToEnd::RestartAsksForThePasswordAndCancelWritesNothing()
{
    const std::map<std::string, TValue> Values = SettingsValues();
    const std::string SafeList = test::ReadBytes(PathOf(SafeListName));

    const TProcess Restart = Start({});
    ASSERT_TRUE(Restart);
    const HWND Login = WaitForForm(L"Autorization...", Restart.Id);
    ASSERT_TRUE(Login) << "the login did not appear";
    EXPECT_FALSE(FormWindow(L"Administration Password", Restart.Id));
    const std::vector<HWND> Fields = TextFields(Login);
    ASSERT_EQ(Fields.size(), 1u);
    EXPECT_EQ(Ask(Fields[0], EM_GETPASSWORDCHAR), LRESULT('*')) << "the mask option was not kept";
    ClickAt(Login, LoginCancel);
    const auto Code = ExitCodeWithin(Restart, 30s);
    ASSERT_TRUE(Code) << "Cancel did not end the program";
    EXPECT_EQ(*Code, 0u);

    EXPECT_TRUE(SettingsValues() == Values) << "the settings changed";
    EXPECT_TRUE(test::ReadBytes(PathOf(SafeListName)) == SafeList) << "files.dat changed";
}

void EndToEnd::ExplorerEntryStartsTheProgram()
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    struct TUninitialize {
        ~TUninitialize() { CoUninitialize(); }
    } Uninitialize;
    // As Explorer does: the handler made, given the selection, asked for its
    // menu entry, and the entry chosen.
    TErrorBoxes Errors;
    std::string Entry;
    ASSERT_EQ(ChooseExplorerEntry(FromBuildPath(DKESS_DLL), CLSID_DorvaKessContextMenu, {PathOf("e.txt")}, Entry), "");
    EXPECT_EQ(Entry, "Encrypt to Dorva Kess...");

    // The program it started asks for the password first.
    const HWND Login = WaitForForm(L"Autorization...");
    ASSERT_TRUE(Login) << "the program did not start; the entry said: " << ::testing::PrintToString(Errors.Texts());
    Instance = Adopt(Login);
    ASSERT_TRUE(Instance);
    // Another file chosen meanwhile: its start ends at once, and the file
    // waits for the login.
    ASSERT_NO_FATAL_FAILURE(HandOver({"g.txt"}));
    EXPECT_TRUE(Exists(PathOf("g.txt"))) << "processed before the login";
    // A screen reader, in a process of its own, finds the password field
    // and the three buttons, Ok as the default; this time the password is
    // typed and Enter pressed.
    const std::vector<HWND> Fields = TextFields(Login);
    ASSERT_EQ(Fields.size(), 1u);
    const TReaderView Reader = ReaderView(Login);
    EXPECT_EQ(Reader.Windows, Fields) << "the password field";
    const std::string Button = std::to_string(ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(Reader.Elements, (std::vector<std::string>{"Ok, " + Button + ", " + std::to_string(STATE_SYSTEM_DEFAULT),
                                                         "Cancel, " + Button + ", 0", "Help, " + Button + ", 0"}));
    ASSERT_TRUE(Type(Fields[0], Password));
    PressKey(Fields[0], VK_RETURN);
    Main = WaitForForm(L"Dorva Kess", Instance.Id, 60s);
    ASSERT_TRUE(Main) << "the main window did not appear";
    ASSERT_NO_FATAL_FAILURE(ExpectListed(Main, {"d.txt", "e.txt", "g.txt"}));
    ExpectInSafe("e.txt");
    ExpectInSafe("g.txt");

    PostMessageW(Main, WM_CLOSE, 0, 0);
    const auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
    EXPECT_TRUE(Errors.Texts().empty()) << ::testing::PrintToString(Errors.Texts());
    EXPECT_EQ(test::ReadBytes(PathOf(SafeListName)),
              PathOf("d.txt") + "\r\n" + PathOf("e.txt") + "\r\n" + PathOf("g.txt") + "\r\n");
    ExpectDkcryptOpens("e.txt");
    ExpectDkcryptOpens("g.txt");
}

TEST_F(EndToEnd, APersonWorksTheProgramThroughItsWindows)
{
    ASSERT_NO_FATAL_FAILURE(FirstStartAsksForANewPasswordThenLogsIn());
    ASSERT_NO_FATAL_FAILURE(LaterStartHandsFilesOver());
    ASSERT_NO_FATAL_FAILURE(AddButtonPutsAChosenFileIn());
    ASSERT_NO_FATAL_FAILURE(CancelDuringALongFileLeavesTheRest());
    ASSERT_NO_FATAL_FAILURE(SettingsKeepThePasswordWhileTheSafeHoldsFiles());
    ASSERT_NO_FATAL_FAILURE(CloseStoresTheSettingsAndTheSafeList());
    ASSERT_NO_FATAL_FAILURE(RestartAsksForThePasswordAndCancelWritesNothing());
    ASSERT_NO_FATAL_FAILURE(ExplorerEntryStartsTheProgram());
}

// The password can be chosen anew: on the wizard's closing page with Back,
// and in the settings while the safe is empty. The last one chosen counts,
// for the login, for the files and in the registry.
TEST_F(EndToEnd, ThePasswordCanBeChosenAgainWhileTheSafeIsEmpty)
{
    const std::string First = "first choice", Second = Password, Third = NewPassword;
    Instance = Start({});
    ASSERT_TRUE(Instance);
    const DWORD Id = Instance.Id;
    const HWND Wizard = WaitForForm(L"Administration Password", Id);
    ASSERT_TRUE(Wizard);
    ASSERT_EQ(TextFields(Wizard).size(), 2u);
    ASSERT_TRUE(ChooseInWizard(Wizard, First));
    Press(ButtonOf(Wizard, "< Back"));
    ASSERT_TRUE(PollFor([&] { return ButtonOf(Wizard, "Next >"); }, 10s)) << "Back did not go back";
    ASSERT_EQ(TextFields(Wizard).size(), 2u);
    const HWND Finish = ChooseInWizard(Wizard, Second);
    ASSERT_TRUE(Finish);
    Press(Finish);

    HWND Login = WaitForForm(L"Autorization...", Id);
    ASSERT_TRUE(Login);
    EXPECT_EQ(LoginRefuses(Login, First), InvalidText);
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Second));
    Main = WaitForForm(L"Dorva Kess", Id, 60s);
    ASSERT_TRUE(Main);
    ExpectListed(Main, {});

    // The safe is empty: the settings take a new password and close.
    ClickAt(Main, MainSettings);
    const HWND Settings = WaitForForm(L"Settings", Id);
    ASSERT_TRUE(Settings);
    const std::vector<HWND> Fields = TextFields(Settings);
    ASSERT_EQ(Fields.size(), 2u);
    for (HWND Field : Fields) EXPECT_TRUE(Usable(Field));
    ASSERT_TRUE(TypeInto(Fields, Third));
    Press(ButtonOf(Settings, "&Ok"));
    ASSERT_TRUE(PollFor([&] { return !IsWindowVisible(Settings); }, 10s))
        << "the settings stayed open: " << MessageBoxOf(Id, L"Dorva Kess").Text;

    // Kept at once: killed now, the program knows the new password at the
    // next start, and only that one.
    ASSERT_TRUE(TerminateProcess(Instance.Handle.get(), 1));
    ASSERT_TRUE(ExitCodeWithin(Instance, 30s));
    EXPECT_EQ(StringOf(SettingsValues()[HashValue]), StoredDigestByDkcrypt(Third));
    Instance = Start({});
    ASSERT_TRUE(Instance);
    Login = WaitForForm(L"Autorization...", Instance.Id);
    ASSERT_TRUE(Login);
    EXPECT_FALSE(FormWindow(L"Administration Password", Instance.Id));
    EXPECT_EQ(LoginRefuses(Login, Second), InvalidText);
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Third));
    Main = WaitForForm(L"Dorva Kess", Instance.Id, 60s);
    ASSERT_TRUE(Main);

    ASSERT_NO_FATAL_FAILURE(HandOver({"a.txt"}));
    ExpectInSafe("a.txt");
    PostMessageW(Main, WM_CLOSE, 0, 0);
    auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
    EXPECT_EQ(StringOf(SettingsValues()[HashValue]), StoredDigestByDkcrypt(Third));
    ExpectDkcryptOpens("a.txt", Third);

    // A restart knows only the last one.
    const TProcess Restart = Start({});
    ASSERT_TRUE(Restart);
    Login = WaitForForm(L"Autorization...", Restart.Id);
    ASSERT_TRUE(Login);
    EXPECT_EQ(LoginRefuses(Login, Second), InvalidText);
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Third));
    Main = WaitForForm(L"Dorva Kess", Restart.Id, 60s);
    ASSERT_TRUE(Main);
    ExpectListed(Main, {"a.txt"});
    PostMessageW(Main, WM_CLOSE, 0, 0);
    Code = ExitCodeWithin(Restart, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
}

// Where the first key goes when each window opens or comes back: a person
// types at once, without a Tab or a click first.
TEST_F(EndToEnd, EachWindowTakesTheFirstKeyWhereAPersonTypesIt)
{
    Instance = Start({});
    ASSERT_TRUE(Instance);
    const DWORD Id = Instance.Id;
    const auto FirstField = [](HWND Form) { return TextFields(Form).empty() ? nullptr : TextFields(Form)[0]; };
    const auto List = [](HWND Form) {
        const std::vector<HWND> Lists = VisibleChildren(Form, L"SysListView32");
        return Lists.empty() ? nullptr : Lists[0];
    };
    HWND Login = nullptr;
    const struct {
        const char* What;
        std::function<HWND()> Open;  // what a person did; the window in front then
        std::function<HWND(HWND)> Control;
        bool Selected;  // its text selected, to be typed over
    } Steps[] = {
        {"the wizard, opened", [&] { return WaitForForm(L"Administration Password", Id); }, FirstField, false},
        {"the login, opened",
         [&] {
             const HWND Wizard = FormWindow(L"Administration Password", Id);
             const HWND Finish = ChooseInWizard(Wizard, Password);
             if (Finish) Press(Finish);
             return Login = WaitForForm(L"Autorization...", Id);
         },
         FirstField, false},
        {"the login, after a refused password",
         [&] {
             EXPECT_TRUE(Type(FirstField(Login), WrongPassword));
             PressKey(Login, VK_RETURN);
             const TBox Box = WaitForMessageBox(Id);
             EXPECT_EQ(Box.Text, InvalidText);
             AnswerOk(Box.Window);
             return Login;
         },
         FirstField, true},
        {"the main window, opened",
         [&] {
             EXPECT_TRUE(Type(FirstField(Login), Password)) << "the refused text was not typed over";
             PressKey(Login, VK_RETURN);
             return Main = WaitForForm(L"Dorva Kess", Id, 60s);
         },
         List, false},
        {"the main window, after a batch",
         [&] {
             HandOver({"a.txt"});
             return PollFor([&] { return FormWindow(L"Processing...", Id) ? nullptr : Main; }, 30s);
         },
         List, false},
        // The safe holds a file: the password fields take no keys.
        {"the settings window, opened",
         [&] {
             ClickAt(Main, MainSettings);
             return WaitForForm(L"Settings", Id);
         },
         [](HWND Form) { return ButtonOf(Form, "Mask password with asterisk"); }, false},
    };
    for (const auto& Step : Steps) {
        SCOPED_TRACE(Step.What);
        const HWND Window = Step.Open();
        ASSERT_TRUE(Window);
        ASSERT_TRUE(InFront(Window));
        const HWND Wanted = Step.Control(Window);
        ASSERT_TRUE(Wanted);
        EXPECT_TRUE(PollFor([&] { return FocusOf(Window) == Wanted; }, 10s))
            << "the keys go to a " << Utf8Text(ClassOf(FocusOf(Window)));
        if (Step.Selected) {
            const LRESULT Selection = Ask(Wanted, EM_GETSEL);
            EXPECT_EQ(LOWORD(Selection), 0);
            EXPECT_EQ(size_t(HIWORD(Selection)), TextOf(Wanted).size());
            EXPECT_FALSE(TextOf(Wanted).empty());
        }
    }
    // And the list takes them: Enter takes out the row the keys stand on.
    PostMessageW(FormWindow(L"Settings", Id), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PollFor([&] { return !FormWindow(L"Settings", Id); }, 10s));
    ASSERT_TRUE(InFront(Main));
    PressKey(Main, VK_HOME);  // the first row: focused and selected
    PressKey(Main, VK_RETURN);
    ASSERT_TRUE(PollFor([&] { return Exists(PathOf("a.txt")); }, 60s)) << "Enter in the list took nothing out";
    ExpectPlain("a.txt");
}

// Cancel in the wizard ends the program before anything is done, also
// after a password was taken: the files named on its command line stay as
// they are, and nothing is stored.
TEST_F(EndToEnd, CancelInTheWizardLeavesFilesAndSettingsAlone)
{
    for (const bool PasswordTaken : {false, true}) {
        SCOPED_TRACE(PasswordTaken ? "Cancel on the closing page" : "Cancel on the first page");
        const std::map<std::string, TValue> Before = SettingsValues();
        const TProcess Started = Start({PathOf("a.txt")});
        ASSERT_TRUE(Started);
        const HWND Wizard = WaitForForm(L"Administration Password", Started.Id);
        ASSERT_TRUE(Wizard);
        if (PasswordTaken) {
            ASSERT_TRUE(ChooseInWizard(Wizard, Password));
        }
        Press(ButtonOf(Wizard, "Cancel"));
        const auto Code = ExitCodeWithin(Started, 30s);
        ASSERT_TRUE(Code) << "Cancel did not end the program";
        EXPECT_EQ(*Code, 0u);
        EXPECT_TRUE(SettingsValues() == Before) << "settings were stored";
        EXPECT_FALSE(Exists(PathOf(SafeListName)));
        ExpectPlain("a.txt");
    }
}

// The help file: the wizard and the main window look for it in the folder
// `root`, also when the program was started from another folder; the login
// looks in the program's own folder. None is there, so each says where it
// looked.
TEST_F(EndToEnd, EveryHelpButtonLooksWhereItShould)
{
    const TProcess Started = Start({}, FromBuildPath(DKESS_EXE));  // the build's, not the copy in `root`
    ASSERT_TRUE(Started);
    const DWORD Id = Started.Id;
    const std::string Expected = "Unable to open help file " + PathOf("dkess.chm");
    // What the window says when its Help is pressed; its message answered.
    const auto HelpSays = [&](const std::function<void()>& PressHelp) {
        PressHelp();
        const TBox Box = WaitForMessageBox(Id);
        if (!Box) return std::string("(nothing)");
        AnswerOk(Box.Window);
        return Box.Text;
    };

    const HWND Wizard = WaitForForm(L"Administration Password", Id);
    ASSERT_TRUE(Wizard);
    EXPECT_EQ(HelpSays([&] { Press(ButtonOf(Wizard, "Help")); }), Expected) << "the wizard's Help";
    // The Help button has the focus now: back to the first field.
    ClickInto(TextFields(Wizard)[0]);
    ASSERT_TRUE(TypeInto(TextFields(Wizard), Password));
    Press(ButtonOf(Wizard, "Next >"));
    const HWND Finish = PollFor([&] { return ButtonOf(Wizard, "Finish"); }, 10s);
    ASSERT_TRUE(Finish);
    Press(Finish);

    const HWND Login = WaitForForm(L"Autorization...", Id);
    ASSERT_TRUE(Login);
    const std::string ProgramFolder = ExtractFilePath(FullPathName(FromBuildPath(DKESS_EXE)));
    EXPECT_EQ(HelpSays([&] { ClickAt(Login, LoginHelp); }), "Unable to open help file " + ProgramFolder + "dkess.chm")
        << "the login's Help";
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Password));

    Main = WaitForForm(L"Dorva Kess", Id, 60s);
    ASSERT_TRUE(Main);
    EXPECT_EQ(HelpSays([&] { ClickAt(Main, MainHelp); }), Expected) << "the main window's Help";
    PostMessageW(Main, WM_CLOSE, 0, 0);
    const auto Code = ExitCodeWithin(Started, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
}

// ---- Requests, Cancel and closing --------------------------------------------------
//
// A later start that hands files over while the running instance is busy,
// cancelled or closing. The instance shows on its main window what it is
// doing (its state and the requests it has taken), which is what these
// steps wait for.

// The states that the property DorvaKess.State gives.
enum TInstanceState : intptr_t { BeforeLogin = 1, Running = 2, Closing = 3, Closed = 4 };

// The main window of the instance in that process, shown or not.
HWND MainWindowOf(DWORD Process)
{
    struct TSearch {
        DWORD Process;
        HWND Found = nullptr;
        static BOOL CALLBACK Visit(HWND Window, LPARAM Param)
        {
            auto& S = *reinterpret_cast<TSearch*>(Param);
            if (ProcessOf(Window) != S.Process || !GetPropW(Window, L"DorvaKess.MainWindow")) return TRUE;
            S.Found = Window;
            return FALSE;
        }
    } Search{Process};
    EnumWindows(&TSearch::Visit, reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

intptr_t StateOf(HWND Main) { return reinterpret_cast<intptr_t>(GetPropW(Main, L"DorvaKess.State")); }
intptr_t RequestsOf(HWND Main) { return reinterpret_cast<intptr_t>(GetPropW(Main, L"DorvaKess.Requests")); }

class BusyInstance : public EndToEnd {
protected:
    // Long enough that the file under way is still being finished while a
    // later start, Cancel and closing come, on a slow machine too.
    static constexpr int64_t HugeFileSize = int64_t(6) << 30;

    // The program started with the huge file on its command line and the
    // password known; logged in, with the file under way and its progress
    // window showing.
    void StartWithTheHugeFile()
    {
        ASSERT_NO_FATAL_FAILURE(SetSetting(HashValue, StoredDigestByDkcrypt(Password)));
        ASSERT_TRUE(MakeLongFile(PathOf("huge.bin"), HugeFileSize));
        Instance = Start({"huge.bin"});
        ASSERT_TRUE(Instance);
        const HWND Login = WaitForForm(L"Autorization...", Instance.Id);
        ASSERT_TRUE(Login) << "the login did not appear";
        ASSERT_NO_FATAL_FAILURE(LogIn(Login, Password));
        Progress = WaitForForm(L"Processing...", Instance.Id, 300s);
        ASSERT_TRUE(Progress) << "no progress window";
        // The progress window shows before the worker takes the file up,
        // and Cancel is read before each file: pressed in between, it would
        // leave the file untouched. The file is under way once its output
        // is begun.
        const std::string Output = PathOf("huge.bin") + EncryptedExtension + TReplacingFile::TempSuffix;
        ASSERT_TRUE(PollFor([&] { return Exists(Output); }, 300s)) << "the huge file was not taken up";
        Main = MainWindowOf(Instance.Id);
        ASSERT_TRUE(Main);
        EXPECT_TRUE(WhileUnderWay([&] { return StateOf(Main) == Running; })) << "state " << StateOf(Main);
    }

    // Waits until Ready() or the end of the huge file, and gives Ready().
    // What these steps must show is that something happens while the file
    // is under way (at once, for a person); on a loaded machine a new
    // process or a window may take long, and only the file's end makes it
    // too late.
    template <class F>
    bool WhileUnderWay(F Ready)
    {
        PollFor([&] { return Ready() || !Exists(PathOf("huge.bin")); }, 600s);
        return Ready();
    }

    // Presses Cancel: the progress window goes at once, whatever waits.
    void PressCancel()
    {
        ClickAt(Progress, ProgressCancel);
        EXPECT_TRUE(WhileUnderWay([&] { return !IsWindowVisible(Progress); }))
            << "Cancel left the progress window open until the file under way was done";
    }

    // The file under way has not been finished yet.
    bool StillUnderWay() { return Exists(PathOf("huge.bin")) && RequestsOf(Main) >= 1; }

    // A later start's hand-over is taken: it waits beside the file under way.
    // If not, what the later start and the instance were doing.
    ::testing::AssertionResult HandOverWaits(const TProcess& Later)
    {
        if (WhileUnderWay([&] { return RequestsOf(Main) == 2; })) return ::testing::AssertionSuccess();
        auto Failure = ::testing::AssertionFailure() << "the hand-over did not arrive: ";
        if (!Exists(PathOf("huge.bin"))) Failure << "the huge file was finished first; ";
        DWORD Code = 0;
        if (GetExitCodeProcess(Later.Handle.get(), &Code) && Code != STILL_ACTIVE)
            Failure << "the later start ended with " << Code << "; ";
        else Failure << "the later start still runs; ";
        if (const TBox Box = MessageBoxOf(Later.Id, L"Dorva Kess")) Failure << "it says \"" << Box.Text << "\"; ";
        return Failure << "the instance has " << RequestsOf(Main) << " requests in state " << StateOf(Main);
    }

    // A later start whose files the instance did not take: it says so,
    // naming them, and ends with 1 once its message is answered.
    void ExpectRefused(const TProcess& Later, const std::vector<std::string>& Names)
    {
        const TBox Box = WaitForMessageBox(Later.Id, L"Dorva Kess", 600s);
        ASSERT_TRUE(Box) << "the later start said nothing";
        EXPECT_NE(Box.Text.find("nothing was changed"), std::string::npos) << Box.Text;
        for (const auto& Name : Names) EXPECT_NE(Box.Text.find(PathOf(Name)), std::string::npos) << Box.Text;
        AnswerOk(Box.Window);
        const auto Code = ExitCodeWithin(Later, 10s);
        ASSERT_TRUE(Code) << "the later start did not end";
        EXPECT_EQ(*Code, 1u);
    }

    // Closing ends the instance: after its worker and its save, the process
    // is gone and the mutex free.
    void ExpectInstanceEnds()
    {
        const auto Code = ExitCodeWithin(Instance, 600s);
        ASSERT_TRUE(Code) << "the program did not end";
        EXPECT_EQ(*Code, 0u);
        THandle Mutex(OpenMutexW(SYNCHRONIZE, FALSE, L"Dorva Kess"));
        EXPECT_FALSE(Mutex) << "the mutex is still held";
    }

    // The huge file is in the safe, whole and under the user's password
    // (its first and its count block open to what they must), and it is
    // the only file in the safe: nothing went in under another key.
    void ExpectOnlyTheHugeFileInTheSafe()
    {
        EXPECT_FALSE(Exists(PathOf("huge.bin")));
        const std::string Encrypted = PathOf("huge.bin") + EncryptedExtension;
        ASSERT_EQ(SizeOf(Encrypted), HugeFileSize + BlockSize);
        uint8_t Key[16];
        KeyFromText(Key, 16, Password);
        CipherContext Context;
        InitCipherKey(Key, 16, Context, false);
        for (int64_t Offset : {int64_t(0), HugeFileSize}) {
            std::string Block = BytesAt(Encrypted, Offset, 16);
            ASSERT_EQ(Block.size(), 16u);
            CipherBlock(Context, reinterpret_cast<uint8_t*>(Block.data()));
            EXPECT_EQ(Block, std::string(16, '\0')) << "the block at " << Offset << " is not under the password";
        }
        for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(WideText(Root)))) {
            const std::string Name = Utf8Text(Entry.path().filename().wstring());
            if (Name == "huge.bin.DorvaKess") continue;
            EXPECT_EQ(Name.find(".DorvaKess"), std::string::npos) << Name << " is in the safe";
        }
        for (const auto& [Name, Contents] : Plain) ExpectPlain(Name);
        EXPECT_EQ(test::ReadBytes(PathOf(SafeListName)), PathOf("huge.bin") + "\r\n");
    }

    HWND Progress = nullptr;
};

// A hand-over waits while a batch runs; Cancel drops it and answers it at
// once without a word, the progress window closes and the main window takes
// input at once, and the handed-over file stays as it was, also after the
// file under way is finished.
TEST_F(BusyInstance, CancelDropsAWaitingHandOverAndClosesTheProgressAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTheHugeFile());
    const TProcess Later = Start({"a.txt"});
    ASSERT_TRUE(Later);
    ASSERT_TRUE(HandOverWaits(Later));
    ASSERT_TRUE(StillUnderWay()) << "the huge file was finished before Cancel";

    ASSERT_NO_FATAL_FAILURE(PressCancel());
    EXPECT_TRUE(WhileUnderWay([&] { return Usable(Main); })) << "the main window takes no input after Cancel";
    EXPECT_TRUE(WhileUnderWay([&] { return WaitForSingleObject(Later.Handle.get(), 0) == WAIT_OBJECT_0; }))
        << "the later start was answered only when the file under way was done";
    const auto Code = ExitCodeWithin(Later, 10s);
    ASSERT_TRUE(Code) << "the later start was not answered";
    EXPECT_EQ(*Code, 0u) << "Cancel is the user's choice: the later start ends silently";
    ExpectPlain("a.txt");

    // The file under way is finished; nothing else is done.
    ASSERT_TRUE(PollFor([&] { return !Exists(PathOf("huge.bin")); }, 600s)) << "the huge file was not finished";
    ASSERT_TRUE(PollFor([&] { return RequestsOf(Main) == 0; }, 30s));
    ExpectListed(Main, {"huge.bin"});
    PostMessageW(Main, WM_CLOSE, 0, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectInstanceEnds());
    ExpectOnlyTheHugeFileInTheSafe();
}

// After Cancel a later start's files wait for the file under way; then the
// main window is closed. Closing refuses the waiting hand-over and one that
// comes while it waits for the file under way: both later starts say that
// their files were not processed. The program ends, and only the file
// under way went into the safe, under the user's password.
TEST_F(BusyInstance, ClosingRefusesHandOversAndTheProgramEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartWithTheHugeFile());
    ASSERT_NO_FATAL_FAILURE(PressCancel());
    ASSERT_TRUE(WhileUnderWay([&] { return IsWindowVisible(Main); }));

    const TProcess Waiting = Start({"b b.txt"});
    ASSERT_TRUE(Waiting);
    ASSERT_TRUE(HandOverWaits(Waiting));
    ASSERT_TRUE(StillUnderWay()) << "the huge file was finished before the window was closed";

    PostMessageW(Main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WhileUnderWay([&] { return StateOf(Main) == Closing; })) << "closing did not begin";
    // While closing waits for the file under way a later start is refused
    // at once (or, once the program has ended, finds none to take its files).
    const TProcess During = Start({"c.txt", "d.txt"});
    ASSERT_TRUE(During);
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(During, {"c.txt", "d.txt"}));
    // The one that waited is answered once the file under way is done.
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(Waiting, {"b b.txt"}));

    ASSERT_NO_FATAL_FAILURE(ExpectInstanceEnds());
    ExpectOnlyTheHugeFileInTheSafe();
}

// A later start without arguments brings a minimised main window back in
// its normal state; one with two relative names, one of them holding a
// blank, hands both over as full paths in its folder.
TEST_F(EndToEnd, LaterStartsRestoreTheWindowAndHandOverRelativeNames)
{
    ASSERT_NO_FATAL_FAILURE(SetSetting(HashValue, StoredDigestByDkcrypt(Password)));
    Instance = Start({});
    ASSERT_TRUE(Instance);
    ASSERT_NO_FATAL_FAILURE(LogInToInstance());

    ShowWindow(Main, SW_MINIMIZE);
    ASSERT_TRUE(PollFor([&] { return IsIconic(Main); }, 10s));
    ASSERT_NO_FATAL_FAILURE(HandOver({}));
    EXPECT_TRUE(PollFor([&] { return !IsIconic(Main) && IsWindowVisible(Main); }, 10s))
        << "the main window stayed minimised";

    ASSERT_NO_FATAL_FAILURE(HandOver({"e.txt", "b b.txt"}));
    ExpectInSafe("e.txt");
    ExpectInSafe("b b.txt");
    ExpectListed(Main, {"e.txt", "b b.txt"});

    // A file that cannot be processed: the later start is answered when its
    // batch has ended, and the message waits for the person, not it.
    ASSERT_NO_FATAL_FAILURE(HandOver({"missing.txt"}));
    const TBox Box = WaitForMessageBox(Instance.Id);
    ASSERT_TRUE(Box) << "no message about the missing file";
    EXPECT_NE(Box.Text.find("\"" + PathOf("missing.txt") + "\" could not be processed"), std::string::npos) << Box.Text;
    ASSERT_TRUE(AnswerOk(Box.Window));
    PostMessageW(Main, WM_CLOSE, 0, 0);
    const auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
}

// ---- The end of the Windows session --------------------------------------------------
//
// Log-off, shut-down and an installer's Restart Manager end the program
// through WM_QUERYENDSESSION and WM_ENDSESSION, and the system ends the
// process once it has answered. Wine's wineboot --end-session does the
// same to every process with top-level windows (this test has none). At any
// such moment the safe must survive: a restart asks for the password the
// user chose, and files.dat lists every file whose encrypted copy exists.

class SessionEnd : public EndToEnd {
protected:
    // Ends the session, and with it the running instance.
    void EndSession()
    {
        wchar_t System[MAX_PATH] = {};
        ASSERT_GT(GetSystemDirectoryW(System, MAX_PATH), 0u);
        std::wstring Line = L"\"" + std::wstring(System) + L"\\wineboot.exe\" --end-session";
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        PROCESS_INFORMATION Info{};
        ASSERT_TRUE(CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &Startup, &Info));
        CloseHandle(Info.hThread);
        const TProcess Wineboot = OwnProcess(Info.hProcess, Info.dwProcessId);
        // It waits for the program as long as the program works, which may
        // be a whole file in hand on a loaded machine.
        ASSERT_TRUE(ExitCodeWithin(Wineboot, 600s)) << "wineboot did not end";
        ASSERT_TRUE(ExitCodeWithin(Instance, 60s)) << "the program outlived the end of the session";
        Main = nullptr;
    }

    // files.dat lists every file of the folder whose encrypted copy is
    // there, and no other; no unfinished copy is the only copy of a file.
    void ExpectTheListMatchesTheFolder()
    {
        std::vector<std::string> Listed, Encrypted;
        if (Exists(PathOf(SafeListName))) {
            const std::string Text = test::ReadBytes(PathOf(SafeListName));
            for (size_t At = 0; At < Text.size();) {
                const size_t End = Text.find("\r\n", At);
                ASSERT_NE(End, std::string::npos) << "files.dat ends without CR LF";
                Listed.push_back(Text.substr(At, End - At));
                At = End + 2;
            }
        }
        WIN32_FIND_DATAW Found;
        const HANDLE Search = FindFirstFileW(WideText(PathOf("*")).c_str(), &Found);
        ASSERT_NE(Search, INVALID_HANDLE_VALUE);
        const std::string Unfinished = std::string(EncryptedExtension) + ".unfinished";
        do {
            const std::string Name = Utf8Text(Found.cFileName);
            if (Name.ends_with(EncryptedExtension))
                Encrypted.push_back(PathOf(Name.substr(0, Name.size() - std::strlen(EncryptedExtension))));
            if (Name.ends_with(Unfinished)) {
                EXPECT_TRUE(Exists(PathOf(Name.substr(0, Name.size() - Unfinished.size()))))
                    << Name << " is the only copy";
            }
        } while (FindNextFileW(Search, &Found));
        FindClose(Search);
        std::sort(Listed.begin(), Listed.end());
        std::sort(Encrypted.begin(), Encrypted.end());
        EXPECT_EQ(Listed, Encrypted) << "files.dat and the encrypted copies disagree";
    }

    // A restart asks for the password chosen at the first start, not for a
    // new one, and takes it.
    void RestartAndLogIn()
    {
        Instance = Start({});
        ASSERT_TRUE(Instance);
        ASSERT_NO_FATAL_FAILURE(LogInToInstance());
    }

    // The running instance has begun a batch that a later start handed
    // over, and has gone far enough: Begun holds.
    TProcess HandOverAndWait(const std::vector<std::string>& Arguments, const std::function<bool()>& Begun)
    {
        const TProcess Later = Start(Arguments);
        EXPECT_TRUE(Later);
        EXPECT_TRUE(PollFor(Begun, 120s)) << "the batch did not get under way";
        return Later;
    }
};

TEST_F(SessionEnd, TheSafeAndThePasswordOutliveTheSession)
{
    // The first run, right after the login: nothing is in the safe yet,
    // but the password is.
    Instance = Start({});
    ASSERT_TRUE(Instance);
    const HWND Wizard = WaitForForm(L"Administration Password", Instance.Id);
    ASSERT_TRUE(Wizard);
    const HWND Finish = ChooseInWizard(Wizard, Password);
    ASSERT_TRUE(Finish);
    Press(Finish);
    ASSERT_NO_FATAL_FAILURE(LogInToInstance());
    ASSERT_NO_FATAL_FAILURE(EndSession());
    ASSERT_NO_FATAL_FAILURE(ExpectTheListMatchesTheFolder());
    ASSERT_NO_FATAL_FAILURE(RestartAndLogIn());

    // Between batches.
    ASSERT_NO_FATAL_FAILURE(HandOver({"a.txt", "b b.txt"}));
    ASSERT_NO_FATAL_FAILURE(EndSession());
    ExpectInSafe("a.txt");
    ExpectInSafe("b b.txt");
    ASSERT_NO_FATAL_FAILURE(ExpectTheListMatchesTheFolder());
    ASSERT_NO_FATAL_FAILURE(RestartAndLogIn());
    ExpectListed(Main, {"a.txt", "b b.txt"});

    // During a long batch of many small files (short names, so that the
    // command line holds them all).
    std::vector<std::string> Small;
    for (int i = 0; i < 5000; ++i) {
        char Name[8];
        std::snprintf(Name, sizeof Name, "%04d", i);
        Small.push_back(Name);
        test::WriteBytes(PathOf(Name), Name);
    }
    const std::string Tenth = PathOf(Small[10]) + EncryptedExtension;
    TProcess Later = HandOverAndWait(Small, [&] { return Exists(Tenth); });
    ASSERT_NO_FATAL_FAILURE(EndSession());
    // It says that the files were not taken; what it says is not at issue here.
    TerminateProcess(Later.Handle.get(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectTheListMatchesTheFolder());
    int In = 0;
    for (const auto& Name : Small) {
        const bool Encrypted = Exists(PathOf(Name) + EncryptedExtension), IsPlain = Exists(PathOf(Name));
        EXPECT_NE(Encrypted, IsPlain) << Name;
        In += Encrypted;
    }
    std::printf("the session ended after %d of %zu small files\n", In, Small.size());
    ASSERT_NO_FATAL_FAILURE(RestartAndLogIn());

    // During one large file: it is finished before the program ends.
    constexpr int64_t LargeSize = int64_t(1) << 30;
    ASSERT_TRUE(MakeLongFile(PathOf("large.bin"), LargeSize));
    const std::string Unfinished = PathOf("large.bin") + EncryptedExtension + ".unfinished";
    Later = HandOverAndWait({"large.bin"}, [&] { return Exists(Unfinished); });
    ASSERT_NO_FATAL_FAILURE(EndSession());
    TerminateProcess(Later.Handle.get(), 1);
    ASSERT_NO_FATAL_FAILURE(ExpectTheListMatchesTheFolder());
    EXPECT_NE(Exists(PathOf("large.bin")), Exists(PathOf("large.bin") + EncryptedExtension));

    // And the safe opens again as it was left.
    ASSERT_NO_FATAL_FAILURE(RestartAndLogIn());
    PostMessageW(Main, WM_CLOSE, 0, 0);
    const auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectTheListMatchesTheFolder());
    ExpectDkcryptOpens("a.txt");
}

// ---- Folders -------------------------------------------------------------------------

// A folder named on the command line and one chosen with the Explorer
// entry (which a running instance gets handed over): before anything
// starts the program asks, with the count and the size; Cancel there
// leaves every file as it was, OK puts each file in, depth first in name
// order, and the list shows the files, not the folder. Named again, the
// folder now holds only encrypted copies, and they come out. (The test's
// folder is the program's: a folder in it is refused.)
TEST_F(EndToEnd, AFolderGoesInOnceThePersonAgrees)
{
    ASSERT_NO_FATAL_FAILURE(SetSetting(HashValue, StoredDigestByDkcrypt(Password)));
    // Outside the program's folder, which is never taken.
    const test::TTempFolder Outside{"e2e-folder"};
    const std::string Docs = Outside.PathOf("docs"), Sub = Outside.PathOf("docs\\sub\\");
    ASSERT_TRUE(CreateDirectoryW(WideText(Docs).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(WideText(Sub).c_str(), nullptr));
    const std::vector<std::string> Files = {Sub + "one.txt", Docs + "\\two.txt"};
    test::WriteBytes(Files[0], "one");
    test::WriteBytes(Files[1], "two!");
    const auto AllPlain = [&] { return Exists(Files[0]) && Exists(Files[1]) && !Exists(Files[0] + EncryptedExtension); };
    const std::string PutQuestion = "Put 2 files (7 bytes) in 'docs' into the safe?";

    // The question that the instance asks now, answered.
    const auto Answer = [&](const std::string& Question, int Button) {
        const TBox Box = WaitForMessageBox(Instance.Id);
        ASSERT_TRUE(Box) << "no question";
        EXPECT_EQ(Box.Text, Question);
        PostMessageW(Box.Window, WM_COMMAND, Button, 0);
        ASSERT_TRUE(PollFor([&] { return !IsWindow(Box.Window) || !IsWindowVisible(Box.Window); }, 10s));
    };
    const auto Listed = [&] {
        const std::vector<HWND> Lists = VisibleChildren(Main, L"SysListView32");
        return Lists.size() == 1 ? ListRows(Lists[0], 2) : std::vector<std::vector<std::string>>{{"(no list)"}};
    };

    // The command line: Cancel, and the main window shows an empty safe.
    Instance = Start({Docs});
    ASSERT_TRUE(Instance);
    const HWND Login = WaitForForm(L"Autorization...", Instance.Id);
    ASSERT_TRUE(Login) << "the login did not appear";
    ASSERT_NO_FATAL_FAILURE(LogIn(Login, Password));
    ASSERT_NO_FATAL_FAILURE(Answer(PutQuestion, IDCANCEL));
    Main = WaitForForm(L"Dorva Kess", Instance.Id, 60s);
    ASSERT_TRUE(Main) << "the main window did not appear";
    EXPECT_TRUE(AllPlain());
    EXPECT_EQ(Listed(), std::vector<std::vector<std::string>>{});

    // The Explorer entry on the folder, answered both ways.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    struct TUninitialize {
        ~TUninitialize() { CoUninitialize(); }
    } Uninitialize;
    TErrorBoxes Errors;
    for (const int Button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(Button == IDOK ? "OK" : "Cancel");
        std::string Entry;
        ASSERT_EQ(ChooseExplorerEntry(FromBuildPath(DKESS_DLL), CLSID_DorvaKessContextMenu, {Docs}, Entry), "");
        EXPECT_EQ(Entry, "Encrypt to Dorva Kess...");
        ASSERT_NO_FATAL_FAILURE(Answer(PutQuestion, Button));
    }
    const std::vector<std::vector<std::string>> Rows = {{"one.txt", Sub}, {"two.txt", Docs + "\\"}};
    EXPECT_TRUE(PollFor([&] { return Listed() == Rows; }, 60s)) << ::testing::PrintToString(Listed());
    for (const std::string& File : Files) {
        EXPECT_TRUE(Exists(File + EncryptedExtension)) << File;
        EXPECT_FALSE(Exists(File)) << File;
    }
    EXPECT_TRUE(Errors.Texts().empty()) << ::testing::PrintToString(Errors.Texts());

    // Add folder...: the folder picker, the folder typed and chosen; it now
    // holds encrypted copies only, which would come out. Cancel.
    ClickAt(Main, MainAddFolder);
    const HWND Picker = PollFor([&] { return DialogOf(Instance.Id, L"Add folders to Safe"); });
    ASSERT_TRUE(Picker) << "Add folder... did not open the folder picker";
    const std::vector<HWND> Fields = TextFields(Picker);
    ASSERT_FALSE(Fields.empty());
    ASSERT_TRUE(Type(Fields.back(), Docs));
    PostMessageW(Picker, WM_COMMAND, IDOK, 0);
    ASSERT_NO_FATAL_FAILURE(Answer("Take 2 files (32 bytes) in 'docs' out of the safe?", IDCANCEL));
    EXPECT_EQ(Listed(), Rows);

    PostMessageW(Main, WM_CLOSE, 0, 0);
    auto Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";

    // The command line again: the folder of encrypted copies comes out.
    Instance = Start({Docs});
    ASSERT_TRUE(Instance);
    const HWND Again = WaitForForm(L"Autorization...", Instance.Id);
    ASSERT_TRUE(Again) << "the login did not appear";
    ASSERT_NO_FATAL_FAILURE(LogIn(Again, Password));
    ASSERT_NO_FATAL_FAILURE(Answer("Take 2 files (32 bytes) in 'docs' out of the safe?", IDOK));
    Main = WaitForForm(L"Dorva Kess", Instance.Id, 60s);
    ASSERT_TRUE(Main) << "the main window did not appear";
    EXPECT_TRUE(PollFor(AllPlain, 60s));
    EXPECT_EQ(test::ReadBytes(Files[0]), "one");
    EXPECT_EQ(test::ReadBytes(Files[1]), "two!");
    EXPECT_TRUE(PollFor([&] { return Listed().empty(); }, 10s)) << ::testing::PrintToString(Listed());
    PostMessageW(Main, WM_CLOSE, 0, 0);
    Code = ExitCodeWithin(Instance, 60s);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
}

}  // namespace
}  // namespace dk::e2e
