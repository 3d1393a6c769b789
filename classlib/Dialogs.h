// The file-open dialog, and the system's dialog that picks folders.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace dk {

class TOpenDialog {
public:
    // Pairs of description and pattern, each followed by "|": "All Files|*.*".
    std::string Filter = "All Files|*.*";
    std::string Title;
    std::string InitialDir;
    // OFN_* flags besides OFN_EXPLORER, which is always on.
    DWORD Options = OFN_HIDEREADONLY | OFN_ENABLESIZING;

    // Shows the dialog; false when the user cancelled.
    bool Execute(HWND Owner = nullptr);
    // The chosen files as full paths, in the dialog's order.
    const std::vector<std::string>& Files() const { return FFiles; }
    std::string FileName() const { return FFiles.empty() ? std::string() : FFiles.front(); }

private:
    std::vector<std::string> FFiles;
};

// The system's folder picker (the open dialog that picks folders), several
// at a time; it shows hidden folders.
class TFolderDialog {
public:
    std::string Title;

    // Shows the dialog; false when the user cancelled.
    bool Execute(HWND Owner = nullptr);
    // The chosen folders as full paths, in the dialog's order.
    const std::vector<std::string>& Folders() const { return FFolders; }

private:
    std::vector<std::string> FFolders;
};

// The full paths in the result buffer of an explorer-style open dialog:
// one full path, or a folder followed by the names in it, each ended by a
// NUL, the whole ended by an empty string (or by the end of Buffer).
std::vector<std::string> ParseOpenFileNames(std::string_view Buffer);

// "All Files|*.*" as the dialog wants it: "All Files\0*.*\0\0".
std::string FilterToDialog(std::string_view Filter);

}  // namespace dk
