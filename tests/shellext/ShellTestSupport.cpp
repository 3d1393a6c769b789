/*
 * Gives the tests their surroundings: it finds the built files, lays out throwaway folders, runs
 * processes and reads and sets registry values. Two parts wait on something outside the calling
 * code: WaitForRecord polls a file until a started program has written it, and TBoxWatcher polls
 * for message boxes from a thread of its own. Paths are handled as UTF-8 and widened at each
 * system call. Most failures come back as an empty string, false, nullopt or -1, so the caller has
 * to check.
 */
#include "ShellTestSupport.h"

#include <algorithm>
#include <chrono>

#include "StandInRecord.h"

namespace dk::test {

namespace {

// Folder must end with a backslash, since the search pattern and the child paths are made by
// appending to it. Contents go first because RemoveDirectoryW refuses a folder that is not empty.
// For a missing folder both calls just fail, so it is fine to call this before anything exists.
void RemoveTree(const std::wstring& Folder)
{
    WIN32_FIND_DATAW Data;
    HANDLE Find = FindFirstFileW((Folder + L"*").c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring Name = Data.cFileName;
            // Following these two entries would recurse into the same folder or climb to its
            // parent.
            if (Name == L"." || Name == L"..") continue;
            const std::wstring Path = Folder + Name;
            if (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(Path + L"\\");
            else DeleteFileW(Path.c_str());
        } while (FindNextFileW(Find, &Data));
        // Closed before the folder is removed, as an open search can keep the folder in use.
        FindClose(Find);
    }
    RemoveDirectoryW(Folder.c_str());
}

// Param points to the std::string that collects the text; several texts are joined without a
// separator. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectStaticText(HWND Child, LPARAM Param)
{
    wchar_t Class[32] = {}, Caption[512] = {};
    GetClassNameW(Child, Class, 32);
    GetWindowTextW(Child, Caption, 512);
    if (lstrcmpiW(Class, L"Static") == 0 && Caption[0]) *reinterpret_cast<std::string*>(Param) += Utf8Text(Caption);
    return TRUE;
}

// The whole contents of a file; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& Path)
{
    HANDLE File =
        CreateFileW(WideText(Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (File == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string Bytes;
    char Buffer[4096];
    // ReadFile reports the end of a file as success with Got at 0, so the loop tests both.
    DWORD Got = 0;
    while (ReadFile(File, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) Bytes.append(Buffer, Got);
    CloseHandle(File);
    return Bytes;
}

}  // namespace

// The build's library, or the one that DK_SHELLEXT_DLL names (an installed copy).
std::string DllPath()
{
    wchar_t Given[MAX_PATH * 2] = {};
    const DWORD Length = GetEnvironmentVariableW(L"DK_SHELLEXT_DLL", Given, MAX_PATH * 2);
    // The length is 0 when the variable is unset and the needed size when the buffer is too small;
    // either way the build's path is used.
    if (Length > 0 && Length < MAX_PATH * 2) return Utf8Text(std::wstring_view(Given, Length));
    return FromBuildPath(DKESS_DLL);
}
std::string StandinPath() { return FromBuildPath(STANDIN_EXE); }

std::string ShortPath(const std::string& Path)
{
    wchar_t Buffer[MAX_PATH * 2] = {};
    const DWORD Length = GetShortPathNameW(WideText(Path).c_str(), Buffer, MAX_PATH * 2);
    // Empty when the path does not exist or does not fit.
    return Length > 0 && Length < MAX_PATH * 2 ? Utf8Text(std::wstring_view(Buffer, Length)) : std::string();
}

std::string CurrentDirectory()
{
    wchar_t Buffer[MAX_PATH * 2] = {};
    const DWORD Length = GetCurrentDirectoryW(MAX_PATH * 2, Buffer);
    return Length < MAX_PATH * 2 ? Utf8Text(std::wstring_view(Buffer, Length)) : std::string();
}

bool SetCurrentDirectoryTo(const std::string& Folder) { return SetCurrentDirectoryW(WideText(Folder).c_str()) != 0; }


bool CopyFileTo(const std::string& From, const std::string& To)
{
    return CopyFileW(WideText(From).c_str(), WideText(To).c_str(), FALSE) != 0;
}

bool RemoveFile(const std::string& Path) { return DeleteFileW(WideText(Path).c_str()) != 0; }

TScratchFolder::TScratchFolder(const std::string& Name)
{
    wchar_t Temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, Temp);
    // The process id keeps concurrent runs apart: "dk-handler" in process 1234 becomes
    // "dk-handler-1234\" under the temporary folder. An id can come round again, so leftovers are
    // removed before the folder is made.
    FPath = Utf8Text(Temp) + Name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    RemoveTree(WideText(FPath));
    CreateDirectoryW(WideText(FPath).c_str(), nullptr);
}

TScratchFolder::~TScratchFolder() { RemoveTree(WideText(FPath)); }

std::string TScratchFolder::MakeFolder(const std::string& Sub) const
{
    std::string Path = FPath;
    size_t Start = 0;
    // Creates one level per pass: "rel\sub" makes "rel\" and then "rel\sub\". A level that already
    // exists only makes CreateDirectoryW fail, which is ignored.
    while (Start < Sub.size()) {
        size_t End = Sub.find('\\', Start);
        if (End == std::string::npos) End = Sub.size();
        Path += Sub.substr(Start, End - Start) + "\\";
        CreateDirectoryW(WideText(Path).c_str(), nullptr);
        Start = End + 1;
    }
    return Path;
}

std::string TScratchFolder::MakeFile(const std::string& Sub) const
{
    const size_t Slash = Sub.find_last_of('\\');
    if (Slash != std::string::npos) MakeFolder(Sub.substr(0, Slash));
    const std::string Path = FPath + Sub;
    HANDLE File = CreateFileW(WideText(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    return Path;
}

int Run(const std::string& CommandLine)
{
    STARTUPINFOW Startup = {};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process = {};
    // CreateProcessW may write into its command line, so it gets a buffer that can be changed.
    std::wstring Line = WideText(CommandLine);
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
        return -1;
    DWORD Code = static_cast<DWORD>(-1);
    // After two minutes the wait gives up and Code stays -1; closing the handles does not end the
    // process.
    if (WaitForSingleObject(Process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(Process.hProcess, &Code);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return static_cast<int>(Code);
}

// An empty Name reads the key's default value. A value that is not REG_SZ, or does not fit the
// buffer, gives nullopt.
std::optional<std::string> ReadValue(HKEY Root, const std::string& Key, const std::string& Name)
{
    wchar_t Buffer[2048] = {};
    DWORD Size = sizeof Buffer;
    const std::wstring WideName = WideText(Name);
    if (RegGetValueW(Root, WideText(Key).c_str(), Name.empty() ? nullptr : WideName.c_str(), RRF_RT_REG_SZ, nullptr,
                     Buffer, &Size) != ERROR_SUCCESS)
        return std::nullopt;
    return Utf8Text(Buffer);
}

bool KeyExists(HKEY Root, const std::string& Key)
{
    HKEY Handle = nullptr;
    if (RegOpenKeyExW(Root, WideText(Key).c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS) return false;
    RegCloseKey(Handle);
    return true;
}

void SetProgramRoot(const std::optional<std::string>& Root)
{
    HKEY Key = nullptr;
    // Creates the key when it is absent, even if Root is nullopt, so a caller that wants no trace
    // must delete the key itself.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WideText(SettingsKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring Name = WideText(RootValue);
    if (Root) {
        const std::wstring Value = WideText(*Root);
        // The size is in bytes and includes the terminator: "ab" is stored as 6.
        RegSetValueExW(Key, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                       static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(Key, Name.c_str());
    }
    RegCloseKey(Key);
}

std::optional<TRecord> WaitForRecord(const std::string& Folder)
{
    // Until the record is whole; an open can fail too, while the stand-in
    // renames.
    const std::string Path = Folder + "record.txt";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::optional<std::string> Text;
    while (!(Text = ReadWholeFile(Path)) || !WholeRecord(*Text)) {
        if (std::chrono::steady_clock::now() > Deadline) return std::nullopt;
        Sleep(50);
    }
    // Three lines: the command line, the working folder, the show command.
    TRecord Record;
    size_t Start = 0;
    std::string* Fields[] = {&Record.CommandLine, &Record.Directory};
    // For "p.exe a\nC:\w\n7\n" the breaks at 7 and 12 move Start to 8 and then 13, which leaves
    // "7" for Show.
    for (std::string* Field : Fields) {
        const size_t End = Text->find('\n', Start);
        *Field = Text->substr(Start, End - Start);
        Start = End + 1;
    }
    const std::string Show = Text->substr(Start, Text->find('\n', Start) - Start);
    Record.Show = Show.empty() ? -1 : std::stoi(Show);
    return Record;
}

// The thread runs at once, so FThread has to stay the last member: the flag, lock and list it uses
// are then built before it.
TBoxWatcher::TBoxWatcher() : FThread([this] { Watch(); }) {}

TBoxWatcher::~TBoxWatcher()
{
    // Set before the join, which would otherwise wait forever.
    FStop = true;
    FThread.join();
}

std::vector<TBoxWatcher::TBox> TBoxWatcher::Boxes()
{
    std::lock_guard<std::mutex> Guard(FLock);
    return FBoxes;
}

void TBoxWatcher::Watch()
{
    // A box can outlast a pass; remembering its handle keeps it from being recorded twice, though
    // OK is posted again.
    std::vector<HWND> Seen;
    while (!FStop) {
        HWND Box = nullptr;
        // Passing the last Box resumes the search after it, so continue moves on to the next
        // match.
        while ((Box = FindWindowExW(nullptr, Box, L"#32770", L"Error")) != nullptr) {
            DWORD Process = 0;
            GetWindowThreadProcessId(Box, &Process);
            // A box is shown once its text is in place.
            if (Process != GetCurrentProcessId() || !IsWindowVisible(Box)) continue;
            if (std::find(Seen.begin(), Seen.end(), Box) == Seen.end()) {
                Seen.push_back(Box);
                // The message is the box's static text (the icon is a
                // static control without text).
                std::string Text;
                EnumChildWindows(Box, CollectStaticText, reinterpret_cast<LPARAM>(&Text));
                // Taken after the text is collected, so the lock is not held while the box's
                // thread is being asked for it.
                std::lock_guard<std::mutex> Guard(FLock);
                FBoxes.push_back({Text, GetWindow(Box, GW_OWNER)});
            }
            PostMessageW(Box, WM_COMMAND, IDOK, 0);
        }
        Sleep(20);
    }
}

}  // namespace dk::test
