// Paths of any length: the file layer hands the system every name in the
// extended form ("\\?\C:\..."), which no length limit applies to, while
// callers keep the ordinary one. Wine takes long ordinary names too, so
// these tests look at the names themselves: what SystemPath makes of each
// kind of name, and what really reaches the system's file functions.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/FileFaults.h"
#include "classlib/Files.h"
#include "crypto/aes.h"

namespace dk {
namespace {

using namespace dk::test;
namespace fs = std::filesystem;

const uint8_t Key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::wstring Extended(const std::string& Full) { return L"\\\\?\\" + WideText(Full); }

// A folder nested past 400 characters inside Base, made; ends with "\".
std::string DeepFolder(const std::string& Base)
{
    std::string Folder = Base;
    for (int i = 0; i < 5; ++i) Folder += std::to_string(i) + std::string(90, 'd') + "\\";
    fs::create_directories(FsPath(Folder));
    return Folder;
}

// The current folder set for the length of a test.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::string& Folder) : FSaved(FullPathName("."))
    {
        SetCurrentDirectoryW(WideText(Folder).c_str());
    }
    ~TCurrentFolder() { SetCurrentDirectoryW(WideText(FSaved).c_str()); }

private:
    std::string FSaved;
};

class LongPaths : public ::testing::Test {
protected:
    TTempFolder Temp{"long"};
};

TEST_F(LongPaths, SystemPathIsTheFullPathInTheExtendedForm)
{
    TCurrentFolder Current(Temp.Path());
    const std::string Here = FullPathName(".") + "\\";  // as the system spells it
    const std::string Above = ExtractFilePath(Here.substr(0, Here.size() - 1));
    const std::string Drive = Here.substr(0, 2);
    const std::string Long = "C:\\" + std::string(300, 'x') + "\\" + std::string(200, 'y') + "\\z.txt";
    const struct {
        std::string Name;
        std::wstring System;
    } Cases[] = {
        {"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt"},
        {"C:/a/b.txt", L"\\\\?\\C:\\a\\b.txt"},
        {Long, Extended(Long)},
        {"\\\\server\\share\\x.txt", L"\\\\?\\UNC\\server\\share\\x.txt"},
        {"//server/share/x.txt", L"\\\\?\\UNC\\server\\share\\x.txt"},
        {"x.txt", Extended(Here + "x.txt")},
        {"sub\\..\\..\\x.txt", Extended(Above + "x.txt")},
        {Drive + "x.txt", Extended(Here + "x.txt")},
        {"\\a\\b.txt", Extended(Drive + "\\a\\b.txt")},
        {"C:\\a\\.\\b\\..\\c.txt", L"\\\\?\\C:\\a\\c.txt"},
        {"C:\\a\\c.txt...", L"\\\\?\\C:\\a\\c.txt"},
        {"C:\\a\\c.txt. .", L"\\\\?\\C:\\a\\c.txt"},
        // Already extended, a device, the system's own form: as they are.
        {"\\\\?\\C:\\a\\..\\c.txt.", L"\\\\?\\C:\\a\\..\\c.txt."},
        {"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {"\\\\.\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0"},
        {"//./PhysicalDrive0", L"\\\\.\\PhysicalDrive0"},
        {"\\??\\C:\\a.txt", L"\\??\\C:\\a.txt"},
        // A reserved name stays the device it names, never a file "CON".
        {"CON", L"\\\\.\\CON"},
        {"nul", L"\\\\.\\nul"},
        // No full path: the system refuses the name itself.
        {"", L""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Utf8Text(SystemPath(Case.Name)), Utf8Text(Case.System));
    }
}

// ---- What reaches the system -----------------------------------------------------

// Every name handed to the system's file functions by this program while it
// lives: their entries in the program's import table lead through a
// recorder to the real functions.
class TSystemNames {
public:
    TSystemNames()
    {
        Names = &FNames;
        Hook("CreateFileW", reinterpret_cast<void*>(&SeenCreateFile), reinterpret_cast<void**>(&RealCreateFile));
        Hook("GetFileAttributesW", reinterpret_cast<void*>(&GetAttributes), reinterpret_cast<void**>(&RealAttributes));
        Hook("DeleteFileW", reinterpret_cast<void*>(&Delete), reinterpret_cast<void**>(&RealDelete));
        Hook("MoveFileExW", reinterpret_cast<void*>(&Move), reinterpret_cast<void**>(&RealMove));
    }
    ~TSystemNames()
    {
        for (const auto& [Slot, Real] : FHooked) Patch(Slot, Real);
        Names = nullptr;
    }
    TSystemNames(const TSystemNames&) = delete;
    TSystemNames& operator=(const TSystemNames&) = delete;

    // The names seen, in UTF-8.
    std::vector<std::string> Seen() const
    {
        std::lock_guard<std::mutex> Lock(FLock);
        std::vector<std::string> Result;
        for (const auto& Name : FNames) Result.push_back(Utf8Text(Name));
        return Result;
    }
    size_t Hooked() const { return FHooked.size(); }

private:
    static void Record(const wchar_t* Name)
    {
        std::lock_guard<std::mutex> Lock(FLock);
        if (Names) Names->push_back(Name ? Name : L"(null)");
    }
    static HANDLE WINAPI SeenCreateFile(LPCWSTR Name, DWORD Access, DWORD Share, LPSECURITY_ATTRIBUTES Security,
                                        DWORD Disposition, DWORD Flags, HANDLE Template)
    {
        Record(Name);
        return RealCreateFile(Name, Access, Share, Security, Disposition, Flags, Template);
    }
    static DWORD WINAPI GetAttributes(LPCWSTR Name)
    {
        Record(Name);
        return RealAttributes(Name);
    }
    static BOOL WINAPI Delete(LPCWSTR Name)
    {
        Record(Name);
        return RealDelete(Name);
    }
    static BOOL WINAPI Move(LPCWSTR From, LPCWSTR To, DWORD Flags)
    {
        Record(From);
        Record(To);
        return RealMove(From, To, Flags);
    }

    static void Patch(void** Slot, void* Value)
    {
        DWORD Old;
        VirtualProtect(Slot, sizeof *Slot, PAGE_READWRITE, &Old);
        *Slot = Value;
        VirtualProtect(Slot, sizeof *Slot, Old, &Old);
    }

    // Points the program's import of Name at Hook, keeping the real function.
    void Hook(const char* Name, void* Hook, void** Real)
    {
        auto* Base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
        const auto* Nt =
            reinterpret_cast<IMAGE_NT_HEADERS*>(Base + reinterpret_cast<IMAGE_DOS_HEADER*>(Base)->e_lfanew);
        const auto& Imports = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* Dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base + Imports.VirtualAddress); Dll->Name; ++Dll) {
            if (!Dll->OriginalFirstThunk) continue;
            auto* Lookup = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Dll->OriginalFirstThunk);
            auto* Slot = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Dll->FirstThunk);
            for (; Lookup->u1.AddressOfData; ++Lookup, ++Slot) {
                if (IMAGE_SNAP_BY_ORDINAL(Lookup->u1.Ordinal)) continue;
                const auto* ByName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(Base + Lookup->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(ByName->Name), Name) != 0) continue;
                void** Entry = reinterpret_cast<void**>(&Slot->u1.Function);
                *Real = *Entry;
                FHooked.emplace_back(Entry, *Entry);
                Patch(Entry, Hook);
                return;
            }
        }
    }

    static inline decltype(&CreateFileW) RealCreateFile = nullptr;
    static inline decltype(&GetFileAttributesW) RealAttributes = nullptr;
    static inline decltype(&DeleteFileW) RealDelete = nullptr;
    static inline decltype(&MoveFileExW) RealMove = nullptr;
    static inline std::mutex FLock;
    static inline std::vector<std::wstring>* Names = nullptr;
    std::vector<std::wstring> FNames;
    std::vector<std::pair<void**, void*>> FHooked;
};

// Fails opening the files whose names end so, as a refusing disk would.
class TRefuseOpen : public TFileFaults {
public:
    explicit TRefuseOpen(std::string Ending) : FEnding(std::move(Ending)) { FileFaults = this; }
    ~TRefuseOpen() override { FileFaults = nullptr; }
    bool Fails(TFileOp Op, const std::string& Path) override { return Op == TFileOp::Open && Path.ends_with(FEnding); }

private:
    std::string FEnding;
};

// Everything the file layer does with a file deep in a folder: the system
// is handed the extended form every time, the caller sees the ordinary one.
TEST_F(LongPaths, FileLayerHandsTheSystemOnlyTheExtendedForm)
{
    const std::string Deep = DeepFolder(Temp.Path());
    ASSERT_GT(Deep.size(), 400u);
    const std::string Plain = Deep + "plain.txt", Encrypted = Plain + ".DorvaKess";
    WriteBytes(Plain, "deep contents");
    WriteBytes(Deep + "held.txt", "held");

    std::vector<std::string> Seen;
    std::string Refused;
    {
        TSystemNames System;
        ASSERT_EQ(System.Hooked(), 4u) << "the program imports all four";
        EXPECT_TRUE(FileExists(Plain));
        CipherFile(Plain, Encrypted, Key, 16, true);
        EXPECT_TRUE(DeleteFileAt(Plain));
        CipherFile(Encrypted, Plain, Key, 16, false, true);  // renamed into place only where nothing is
        EXPECT_TRUE(RenameFileOver(Encrypted, Deep + "moved.DorvaKess"));
        {
            TCurrentFolder Current(Temp.Path());
            EXPECT_TRUE(FileExists(Deep.substr(Temp.Path().size()) + "plain.txt")) << "a relative name";
        }
        {
            TRefuseOpen Refuse("held.txt");  // access denied: the layer asks the file why
            try {
                TFileStream Held(Deep + "held.txt", TFileMode::Create);
                ADD_FAILURE() << "opened";
            } catch (const EFCreateError& Error) {
                Refused = Error.Message();
            }
        }
        Seen = System.Seen();
    }
    EXPECT_EQ(ReadBytes(Plain), "deep contents");
    EXPECT_EQ(Refused.rfind("Cannot create file \"" + Deep + "held.txt\". ", 0), 0u) << "named as the caller named it";

    for (const auto& Name : Seen) EXPECT_EQ(Name.rfind("\\\\?\\", 0), 0u) << Name;
    const auto Count = [&Seen](const std::string& Name) {
        return std::count(Seen.begin(), Seen.end(), Utf8Text(Extended(Name)));
    };
    EXPECT_GE(Count(Plain), 4) << "asked for, opened, deleted, made";
    EXPECT_GE(Count(Encrypted), 3) << "made, opened, moved";
    EXPECT_GE(Count(Encrypted + ".unfinished"), 2) << "created and renamed";
    EXPECT_GE(Count(Plain + ".unfinished"), 2) << "created and renamed";
    EXPECT_EQ(Count(Deep + "moved.DorvaKess"), 1);
    EXPECT_GE(Count(Deep + "held.txt"), 1) << "the probe of the refused file";
}

// Reserved names stay devices, and devices are refused as input as before:
// a name like C:\x\CON never becomes a file "CON" in that folder.
TEST_F(LongPaths, ReservedNamesStayDevicesAndAreRefused)
{
    WriteBytes(Temp.PathOf("in.txt"), "input");
    const std::string Names[] = {
        "CON", "nul", Temp.PathOf("CON"), Temp.PathOf("nul.txt"), Temp.PathOf("Con .txt"), "\\\\.\\PhysicalDrive0"};
    for (const auto& Name : Names) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(TFileStream(Name, TFileMode::OpenRead), EFOpenError);
        EXPECT_THROW(CipherFile(Name, Temp.PathOf("out.enc"), Key, 16, true), EFOpenError);
    }
    // As an output, too: nothing is written to the device, and no file of
    // that name is made.
    const std::string Outputs[] = {Temp.PathOf("CON"), Temp.PathOf("nul.txt"), Temp.PathOf("COM1"),
                                   Temp.PathOf("aux.DorvaKess"), "CON", "nul"};
    for (const auto& Name : Outputs) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(CipherFile(Temp.PathOf("in.txt"), Name, Key, 16, true), EFCreateError);
        EXPECT_THROW(WriteFileReplacing(Name, "list"), EFCreateError);
        EXPECT_EQ(ReadBytes(Temp.PathOf("in.txt")), "input");
    }
    for (const auto& Entry : fs::directory_iterator(FsPath(Temp.Path())))
        EXPECT_EQ(Entry.path().filename(), "in.txt") << "made by a reserved name";
}

}  // namespace
}  // namespace dk

#endif
