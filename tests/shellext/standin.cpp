// Stands in for dkess.exe: records how it was started into record.txt
// beside itself - the command line, the working folder and the show
// command - and ends. The record appears whole (written, then renamed).
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char Exe[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, Exe, sizeof Exe);
    std::string Folder = Exe;
    Folder.resize(Folder.find_last_of('\\') + 1);

    char Current[MAX_PATH * 2] = {};
    GetCurrentDirectoryA(sizeof Current, Current);
    STARTUPINFOA Startup = {};
    Startup.cb = sizeof Startup;
    GetStartupInfoA(&Startup);
    const int Show = (Startup.dwFlags & STARTF_USESHOWWINDOW) ? Startup.wShowWindow : -1;

    const std::string Text =
        std::string(GetCommandLineA()) + "\n" + Current + "\n" + std::to_string(Show) + "\n";
    const std::string Temp = Folder + "record.tmp";
    HANDLE File = CreateFileA(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (File == INVALID_HANDLE_VALUE) return 1;
    DWORD Written = 0;
    WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
    CloseHandle(File);
    return MoveFileExA(Temp.c_str(), (Folder + "record.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
