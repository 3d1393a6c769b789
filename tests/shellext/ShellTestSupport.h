// Helpers of the shell extension's tests: paths of the built files, a
// scratch folder, processes, registry reads, the stand-in program's record
// and a watcher that answers the handler's message boxes. Texts are UTF-8;
// the system is called in its wide form, so names arrive as they are.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WinePaths.h"
#include "app/names.h"
#include "classlib/Encoding.h"

namespace dk::test {

// The class identifier as the registry holds it.
inline const char ClassText[] = "{70D0C119-8E77-4C40-9C35-9DD88DDEC473}";
inline const char HandlerKey[] = "*\\shellex\\ContextMenuHandlers\\DorvaKess";
// The same entry on folders.
inline const char FolderHandlerKey[] = "Directory\\shellex\\ContextMenuHandlers\\DorvaKess";
inline const char ApprovedKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The built dkess.dll (or the one that the environment variable
// DK_SHELLEXT_DLL names) and the stand-in program, as Windows paths.
std::string DllPath();
std::string StandinPath();

std::string ShortPath(const std::string& Path);
std::string CurrentDirectory();
bool SetCurrentDirectoryTo(const std::string& Folder);
bool CopyFileTo(const std::string& From, const std::string& To);
bool RemoveFile(const std::string& Path);

// A fresh folder under the temporary folder, removed with all its
// contents when the object goes. Path() ends with "\".
class TScratchFolder {
public:
    explicit TScratchFolder(const std::string& Name);
    ~TScratchFolder();
    const std::string& Path() const { return FPath; }
    // Makes Sub (and its parents) below the folder; returns its path with "\".
    std::string MakeFolder(const std::string& Sub) const;
    // Makes an empty file below the folder; returns its full path.
    std::string MakeFile(const std::string& Sub) const;

private:
    std::string FPath;
};

// Runs a command line and waits for it; its exit code, or -1.
int Run(const std::string& CommandLine);

std::optional<std::string> ReadValue(HKEY Root, const std::string& Key, const std::string& Name);
bool KeyExists(HKEY Root, const std::string& Key);

// The value "root" of the program's settings key (SettingsKey, RootValue);
// nullopt deletes it.
void SetProgramRoot(const std::optional<std::string>& Root);

// What the stand-in program recorded.
struct TRecord {
    std::string CommandLine;
    std::string Directory;
    int Show = -1;
};
// Waits for Folder\record.txt to be there whole (with a deadline) and reads it.
std::optional<TRecord> WaitForRecord(const std::string& Folder);

// While it lives, closes every message box captioned "Error" of this
// process by pressing OK, and keeps what each one said and its owner.
class TBoxWatcher {
public:
    struct TBox {
        std::string Text;
        HWND Owner;
    };
    TBoxWatcher();
    ~TBoxWatcher();
    std::vector<TBox> Boxes();

private:
    void Watch();
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::vector<TBox> FBoxes;
    std::thread FThread;
};

}  // namespace dk::test
