// Stands in for dkess.exe: records how it was started into record.txt
// beside itself - the command line and the working folder, both as UTF-8,
// and the show command - and ends. The record appears whole (written, then
// renamed).
#include <windows.h>

#include <string>

#include "classlib/Encoding.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        wchar_t Exe[MAX_PATH * 2] = {};
        GetModuleFileNameW(nullptr, Exe, MAX_PATH * 2);
        std::wstring Folder = Exe;
        Folder.resize(Folder.find_last_of(L'\\') + 1);

        wchar_t Current[MAX_PATH * 2] = {};
        GetCurrentDirectoryW(MAX_PATH * 2, Current);
        STARTUPINFOW Startup = {};
        Startup.cb = sizeof Startup;
        GetStartupInfoW(&Startup);
        const int Show = (Startup.dwFlags & STARTF_USESHOWWINDOW) ? Startup.wShowWindow : -1;

        const std::string Text =
            dk::Utf8Text(GetCommandLineW()) + "\n" + dk::Utf8Text(Current) + "\n" + std::to_string(Show) + "\n";
        const std::wstring Temp = Folder + L"record.tmp";
        HANDLE File = CreateFileW(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (File == INVALID_HANDLE_VALUE) return 1;
        DWORD Written = 0;
        WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
        CloseHandle(File);
        return MoveFileExW(Temp.c_str(), (Folder + L"record.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
    } catch (const dk::EConvertError&) {
        return 2;  // a command line or folder that is not valid UTF-16
    }
}
