#include "ShellTestSupport.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace dk::test {

namespace {

// The build gives Linux paths; Wine shows the Linux root as drive Z:.
std::string FromBuildPath(std::string Path) {
    std::replace(Path.begin(), Path.end(), '/', '\\');
    return "Z:" + Path;
}

void RemoveTree(const std::string& Folder) {
    WIN32_FIND_DATAA Data;
    HANDLE Find = FindFirstFileA((Folder + "*").c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
        do {
            const std::string Name = Data.cFileName;
            if (Name == "." || Name == "..") continue;
            const std::string Path = Folder + Name;
            if (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(Path + "\\");
            else
                DeleteFileA(Path.c_str());
        } while (FindNextFileA(Find, &Data));
        FindClose(Find);
    }
    RemoveDirectoryA(Folder.c_str());
}

BOOL CALLBACK CollectStaticText(HWND Child, LPARAM Param) {
    char Class[32] = {}, Caption[512] = {};
    GetClassNameA(Child, Class, sizeof Class);
    GetWindowTextA(Child, Caption, sizeof Caption);
    if (lstrcmpiA(Class, "Static") == 0 && Caption[0]) *reinterpret_cast<std::string*>(Param) += Caption;
    return TRUE;
}

}  // namespace

std::string DllPath() { return FromBuildPath(DKESS_DLL); }
std::string StandinPath() { return FromBuildPath(STANDIN_EXE); }

std::string ShortPath(const std::string& Path) {
    char Buffer[MAX_PATH * 2] = {};
    const DWORD Length = GetShortPathNameA(Path.c_str(), Buffer, sizeof Buffer);
    return Length > 0 && Length < sizeof Buffer ? std::string(Buffer, Length) : std::string();
}

bool SameText(const std::string& A, const std::string& B) {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()),
                          B.data(), static_cast<int>(B.size())) == CSTR_EQUAL;
}

std::string CurrentDirectory() {
    char Buffer[MAX_PATH * 2] = {};
    const DWORD Length = GetCurrentDirectoryA(sizeof Buffer, Buffer);
    return std::string(Buffer, Length < sizeof Buffer ? Length : 0);
}

TScratchFolder::TScratchFolder(const std::string& Name) {
    char Temp[MAX_PATH] = {};
    GetTempPathA(sizeof Temp, Temp);
    FPath = std::string(Temp) + Name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    RemoveTree(FPath);
    CreateDirectoryA(FPath.c_str(), nullptr);
}

TScratchFolder::~TScratchFolder() { RemoveTree(FPath); }

std::string TScratchFolder::MakeFolder(const std::string& Sub) const {
    std::string Path = FPath;
    size_t Start = 0;
    while (Start < Sub.size()) {
        size_t End = Sub.find('\\', Start);
        if (End == std::string::npos) End = Sub.size();
        Path += Sub.substr(Start, End - Start) + "\\";
        CreateDirectoryA(Path.c_str(), nullptr);
        Start = End + 1;
    }
    return Path;
}

std::string TScratchFolder::MakeFile(const std::string& Sub) const {
    const size_t Slash = Sub.find_last_of('\\');
    if (Slash != std::string::npos) MakeFolder(Sub.substr(0, Slash));
    const std::string Path = FPath + Sub;
    HANDLE File = CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    return Path;
}

int Run(const std::string& CommandLine) {
    STARTUPINFOA Startup = {};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process = {};
    std::string Line = CommandLine;
    if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
        return -1;
    DWORD Code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(Process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(Process.hProcess, &Code);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return static_cast<int>(Code);
}

std::optional<std::string> ReadValue(HKEY Root, const std::string& Key, const std::string& Name) {
    char Buffer[2048] = {};
    DWORD Size = sizeof Buffer;
    if (RegGetValueA(Root, Key.c_str(), Name.empty() ? nullptr : Name.c_str(), RRF_RT_REG_SZ, nullptr, Buffer,
                     &Size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(Buffer);
}

bool KeyExists(HKEY Root, const std::string& Key) {
    HKEY Handle = nullptr;
    if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS) return false;
    RegCloseKey(Handle);
    return true;
}

void SetProgramRoot(const std::optional<std::string>& Root) {
    HKEY Key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (Root)
        RegSetValueExA(Key, "root", 0, REG_SZ, reinterpret_cast<const BYTE*>(Root->c_str()),
                       static_cast<DWORD>(Root->size() + 1));
    else
        RegDeleteValueA(Key, "root");
    RegCloseKey(Key);
}

std::optional<TRecord> WaitForRecord(const std::string& Folder) {
    const std::string Path = Folder + "record.txt";
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (GetFileAttributesA(Path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (std::chrono::steady_clock::now() > Deadline) return std::nullopt;
        Sleep(50);
    }
    std::ifstream File(Path, std::ios::binary);
    TRecord Record;
    std::string Show;
    std::getline(File, Record.CommandLine);
    std::getline(File, Record.Directory);
    std::getline(File, Show);
    Record.Show = Show.empty() ? -1 : std::stoi(Show);
    return Record;
}

TBoxWatcher::TBoxWatcher() : FThread([this] { Watch(); }) {}

TBoxWatcher::~TBoxWatcher() {
    FStop = true;
    FThread.join();
}

std::vector<TBoxWatcher::TBox> TBoxWatcher::Boxes() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FBoxes;
}

void TBoxWatcher::Watch() {
    std::vector<HWND> Seen;
    while (!FStop) {
        HWND Box = nullptr;
        while ((Box = FindWindowExA(nullptr, Box, "#32770", "Error")) != nullptr) {
            DWORD Process = 0;
            GetWindowThreadProcessId(Box, &Process);
            if (Process != GetCurrentProcessId()) continue;
            if (std::find(Seen.begin(), Seen.end(), Box) == Seen.end()) {
                Seen.push_back(Box);
                // The message is the box's static text (the icon is a
                // static control without text).
                std::string Text;
                EnumChildWindows(Box, CollectStaticText, reinterpret_cast<LPARAM>(&Text));
                std::lock_guard<std::mutex> Guard(FLock);
                FBoxes.push_back({Text, GetWindow(Box, GW_OWNER)});
            }
            PostMessageA(Box, WM_COMMAND, IDOK, 0);
        }
        Sleep(20);
    }
}

}  // namespace dk::test
