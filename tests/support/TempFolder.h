// A folder of its own for a test, removed with all it holds afterwards, and
// the whole-file helpers the tests use in it.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#define DK_TEST_PID _getpid()
#else
#include <unistd.h>
#define DK_TEST_PID getpid()
#endif

namespace dk::test {

// A UTF-8 path as the file system takes it: on Windows through the wide
// functions, so that names outside the code page stay exact.
inline std::filesystem::path FsPath(std::string_view Utf8)
{
#ifdef _WIN32
    std::wstring Wide(Utf8.size(), L'\0');
    Wide.resize(size_t(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), int(Utf8.size()), Wide.data(),
                                           int(Wide.size()))));
    return std::filesystem::path(Wide);
#else
    return std::filesystem::path(Utf8);
#endif
}

#ifdef _WIN32
// Removes a folder and all it holds, however deep, through the extended
// form of its names ("\\?\C:\..."): the C library's own removal stops at
// names past 260 characters.
inline void RemoveTree(const std::wstring& Extended)
{
    WIN32_FIND_DATAW Found;
    const HANDLE Find = FindFirstFileW((Extended + L"\\*").c_str(), &Found);
    if (Find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring Name = Found.cFileName, Child = Extended + L"\\" + Name;
            if (Name == L"." || Name == L"..") continue;
            const DWORD Attributes = Found.dwFileAttributes;
            if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) && !(Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(Child);
            } else if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(Child.c_str());  // a link: the folder it leads to stays
            } else {
                SetFileAttributesW(Child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Child.c_str());
            }
        } while (FindNextFileW(Find, &Found));
        FindClose(Find);
    }
    RemoveDirectoryW(Extended.c_str());
}
#endif

class TTempFolder {
public:
    explicit TTempFolder(std::string_view Tag = "test")
    {
        static std::atomic<int> Counter{0};
        FDir = std::filesystem::temp_directory_path() /
               ("dk-" + std::string(Tag) + "-" + std::to_string(DK_TEST_PID) + "-" + std::to_string(++Counter));
        Remove();
        std::filesystem::create_directories(FDir);
        FPath = (FDir / "").string();
    }
    ~TTempFolder() { Remove(); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder, ending with the path separator.
    const std::string& Path() const { return FPath; }
    std::string PathOf(std::string_view Name) const { return FPath + std::string(Name); }

private:
    void Remove() const
    {
#ifdef _WIN32
        RemoveTree(L"\\\\?\\" + std::filesystem::absolute(FDir).wstring());
#else
        std::error_code Ignored;
        std::filesystem::remove_all(FDir, Ignored);
#endif
    }

    std::filesystem::path FDir;
    std::string FPath;
};

inline void WriteBytes(const std::string& Path, std::string_view Bytes)
{
    std::ofstream(FsPath(Path), std::ios::binary).write(Bytes.data(), std::streamsize(Bytes.size()));
}

inline std::string ReadBytes(const std::string& Path)
{
    std::ifstream In(FsPath(Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace dk::test
