// What a person finds after installing, using and removing the package:
// the checks that install_test.sh runs between its msiexec steps, each
// step choosing its suite with --gtest_filter. They run in the script's
// own Wine prefix, as the user who installed.
//
// The environment says what the step expects:
//   DK_EXPECT_PRODUCT   the installed package's version ("2.81.1")
//   DK_EXPECT_ARCH      x64 or x86: the machine of the installed programs
#include <gtest/gtest.h>

#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ExplorerEntry.h"
#include "Person.h"
#include "StandInRecord.h"
#include "WinePaths.h"
#include "app/names.h"
#include "classlib/Encoding.h"
#include "classlib/Handles.h"
#include "shellext/ContextM.h"

namespace dk::e2e {
namespace {

using test::Exists;
using test::SameText;

const std::string Password = "install test";
const wchar_t UpgradeCode[] = L"{5D3E7A52-1B0C-4F7E-9A4D-6C2B8E1F0A93}";
const char ClassKey[] = "CLSID\\{70D0C119-8E77-4C40-9C35-9DD88DDEC473}";
const char HandlerKey[] = "*\\shellex\\ContextMenuHandlers\\DorvaKess";
const char FolderHandlerKey[] = "Directory\\shellex\\ContextMenuHandlers\\DorvaKess";
const char UserClasses[] = "Software\\Classes\\";
// The file type of the encrypted files: the extension names the type, the
// type its name, its icon (the installed program's icon number
// DK_FILE_ICON_ID) and the verb a double-click runs.
const char TypeKey[] = "DorvaKess.EncryptedFile";
const std::string ExtensionKey = std::string(EncryptedExtension);
// The files the package installs.
const char* const Installed[] = {"dkess.exe", "dkess.dll", "dkess.chm", "dkcrypt.exe"};

// The user's file that goes into the safe, and what it holds.
const std::string DataFolder = "C:\\Dorva data\\";
const std::string Letter = DataFolder + "letter.txt";
const std::string LetterText = "Dear safe,\r\nkeep this for me.\r\n";

std::string Env(const char* Name)
{
    wchar_t Value[256] = {};
    const DWORD Length = GetEnvironmentVariableW(WideText(Name).c_str(), Value, 256);
    return Length > 0 && Length < 256 ? Utf8Text(Value) : std::string();
}

std::string KnownFolder(int Id)
{
    wchar_t Path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, Id, nullptr, SHGFP_TYPE_CURRENT, Path))) return {};
    return Utf8Text(Path) + "\\";
}

std::string InstallFolder() { return KnownFolder(CSIDL_LOCAL_APPDATA) + "Programs\\Dorva Kess\\"; }
std::string Shortcut() { return KnownFolder(CSIDL_PROGRAMS) + "Dorva Kess.lnk"; }

std::string ReadFileText(const std::string& Path)
{
    THandle File(
        CreateFileW(WideText(Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!File) return {};
    std::string Bytes;
    char Buffer[4096];
    DWORD Got = 0;
    while (ReadFile(File.Get(), Buffer, sizeof Buffer, &Got, nullptr) && Got > 0) Bytes.append(Buffer, Got);
    return Bytes;
}

bool WriteFileText(const std::string& Path, const std::string& Text)
{
    THandle File(CreateFileW(WideText(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD Written = 0;
    return File && WriteFile(File.Get(), Text.data(), DWORD(Text.size()), &Written, nullptr) && Written == Text.size();
}

// ---- The registry ---------------------------------------------------------------

// Every value below a key, by "subkey\name" ("" for the key's default).
using TValues = std::map<std::string, std::string>;

void ReadTree(HKEY Root, const std::wstring& Key, const std::string& Prefix, TValues& Values)
{
    HKEY Handle = nullptr;
    if (RegOpenKeyExW(Root, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS) return;
    for (DWORD I = 0;; ++I) {
        wchar_t Name[256];
        DWORD NameLength = 256, Type = 0;
        BYTE Data[2048];
        DWORD Size = sizeof Data;
        if (RegEnumValueW(Handle, I, Name, &NameLength, nullptr, &Type, Data, &Size) != ERROR_SUCCESS) break;
        std::wstring Text(reinterpret_cast<const wchar_t*>(Data), Size / sizeof(wchar_t));
        while (!Text.empty() && Text.back() == L'\0') Text.pop_back();
        Values[Prefix + "\\" + Utf8Text(std::wstring_view(Name, NameLength))] =
            (Type == REG_SZ ? "" : "(type " + std::to_string(Type) + ") ") + Utf8Text(Text);
    }
    for (DWORD I = 0;; ++I) {
        wchar_t Name[256];
        DWORD NameLength = 256;
        if (RegEnumKeyExW(Handle, I, Name, &NameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring Sub(Name, NameLength);
        ReadTree(Root, Key + L"\\" + Sub, Prefix + "\\" + Utf8Text(Sub), Values);
    }
    RegCloseKey(Handle);
}

// The Explorer entry's registration below a classes key ("" for
// HKEY_CLASSES_ROOT itself), with the library's path in its long form.
TValues Registration(HKEY Root, const std::string& Classes)
{
    TValues Values;
    for (const char* Key : {ClassKey, HandlerKey, FolderHandlerKey})
        ReadTree(Root, WideText(Classes + Key), Key, Values);
    const std::string Server = std::string(ClassKey) + "\\InprocServer32\\";
    if (auto It = Values.find(Server); It != Values.end()) {
        wchar_t Long[MAX_PATH * 2] = {};
        const DWORD Length = GetLongPathNameW(WideText(It->second).c_str(), Long, MAX_PATH * 2);
        if (Length > 0 && Length < MAX_PATH * 2) It->second = Utf8Text(Long);
    }
    return Values;
}

std::optional<std::string> ReadString(HKEY Root, const std::string& Key, const std::string& Name)
{
    TValues Values;
    ReadTree(Root, WideText(Key), "", Values);
    const auto It = Values.find("\\" + Name);
    if (It == Values.end()) return std::nullopt;
    return It->second;
}

bool KeyExists(HKEY Root, const std::string& Key)
{
    HKEY Handle = nullptr;
    if (RegOpenKeyExW(Root, WideText(Key).c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS) return false;
    RegCloseKey(Handle);
    return true;
}

// The file type's keys below the user's classes key and the default value
// each holds once installed.
struct TTypeValue {
    std::string Key, Value;
};
std::vector<TTypeValue> FileType()
{
    const std::string Program = InstallFolder() + ProgramName;
    const std::string Type = TypeKey;
    return {{ExtensionKey, Type},
            {Type, "Dorva Kess encrypted file"},
            {Type + "\\DefaultIcon", Program + ",-" + std::to_string(DK_FILE_ICON_ID)},
            {Type + "\\shell", "open"},
            {Type + "\\shell\\open\\command", "\"" + Program + "\" \"%1\""}};
}

// Starts a program and leaves it running; its process id, 0 if it did not start.
DWORD StartProgram(const std::string& CommandLine)
{
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    std::wstring Line = WideText(CommandLine);
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info)) return 0;
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
    return Info.dwProcessId;
}

int RunProgram(const std::string& CommandLine)
{
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Info{};
    std::wstring Line = WideText(CommandLine);
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info)) return -1;
    CloseHandle(Info.hThread);
    WaitForSingleObject(Info.hProcess, 60000);
    DWORD Code = 1;
    GetExitCodeProcess(Info.hProcess, &Code);
    CloseHandle(Info.hProcess);
    return int(Code);
}

// ---- Products and files -------------------------------------------------------------

// The products installed under the package's upgrade code.
std::vector<std::wstring> RelatedProducts()
{
    std::vector<std::wstring> Products;
    for (DWORD I = 0;; ++I) {
        wchar_t Product[39] = {};
        if (MsiEnumRelatedProductsW(UpgradeCode, 0, I, Product) != ERROR_SUCCESS) break;
        Products.push_back(Product);
    }
    return Products;
}

std::string ProductVersion(const std::wstring& Product)
{
    wchar_t Version[64] = {};
    DWORD Length = 64;
    if (MsiGetProductInfoW(Product.c_str(), L"VersionString", Version, &Length) != ERROR_SUCCESS) return {};
    return Utf8Text(Version);
}

// The "FileVersion" text of a file's version resource.
std::string FileVersion(const std::string& Path)
{
    const std::wstring Wide = WideText(Path);
    DWORD Ignored = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Wide.c_str(), &Ignored);
    if (Size == 0) return {};
    std::vector<BYTE> Block(Size);
    if (!GetFileVersionInfoW(Wide.c_str(), 0, Size, Block.data())) return {};
    wchar_t* Text = nullptr;
    UINT Length = 0;
    if (!VerQueryValueW(Block.data(), L"\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&Text),
                        &Length))
        return {};
    return Utf8Text(std::wstring(Text, Length > 0 ? Length - 1 : 0));
}

// "x64", "x86" or "" as the file's PE header says.
std::string MachineOf(const std::string& Path)
{
    const std::string Bytes = ReadFileText(Path);
    if (Bytes.size() < 0x40) return {};
    const uint32_t Header = *reinterpret_cast<const uint32_t*>(Bytes.data() + 0x3C);
    if (Header + 6 > Bytes.size()) return {};
    const uint16_t Machine = *reinterpret_cast<const uint16_t*>(Bytes.data() + Header + 4);
    return Machine == IMAGE_FILE_MACHINE_AMD64 ? "x64" : Machine == IMAGE_FILE_MACHINE_I386 ? "x86" : "";
}

struct TComScope {
    TComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~TComScope() { CoUninitialize(); }
};

// Where a shortcut points and where its icon comes from.
struct TShortcut {
    std::string Target, Icon;
};
std::optional<TShortcut> ReadShortcut(const std::string& Path)
{
    TComPtr<IShellLinkW> Link;
    TComPtr<IPersistFile> File;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, Link.PutVoid())) ||
        FAILED(Link->QueryInterface(IID_IPersistFile, File.PutVoid())) ||
        FAILED(File->Load(WideText(Path).c_str(), STGM_READ)))
        return std::nullopt;
    wchar_t Target[MAX_PATH] = {}, Icon[MAX_PATH] = {};
    int Index = 0;
    Link->GetPath(Target, MAX_PATH, nullptr, 0);
    Link->GetIconLocation(Icon, MAX_PATH, &Index);
    return TShortcut{Utf8Text(Target), Utf8Text(Icon)};
}

// Opens a file as a double-click in Explorer does: the default verb of its
// type. "" or what failed.
//
// Windows finds the type in HKEY_CLASSES_ROOT, which merges the user's
// classes (HKCU\Software\Classes) over the machine's. Wine 8 does not merge
// them: there HKEY_CLASSES_ROOT has no type registered per user, and
// ShellExecute would not find it. Then this plays the shell's part itself,
// from the user's key: the extension's type, the type's default verb
// ("open" when none is named), that verb's command line with %1 replaced by
// the file's path, started.
std::string OpenAsTheShellDoes(const std::string& Path)
{
    const std::string Extension = Path.substr(Path.rfind('.'));
    if (KeyExists(HKEY_CLASSES_ROOT, Extension)) {
        const std::wstring File = WideText(Path);
        SHELLEXECUTEINFOW Info{};
        Info.cbSize = sizeof Info;
        Info.fMask = SEE_MASK_FLAG_NO_UI;
        Info.lpFile = File.c_str();
        Info.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExW(&Info)) return "";
        return "ShellExecuteEx failed with error " + std::to_string(GetLastError());
    }
    const auto Type = ReadString(HKEY_CURRENT_USER, UserClasses + Extension, "");
    if (!Type || Type->empty()) return "no type for " + Extension + " under the user's classes";
    const std::string Shell = UserClasses + *Type + "\\shell";
    std::string Verb = ReadString(HKEY_CURRENT_USER, Shell, "").value_or("");
    if (Verb.empty()) Verb = "open";
    const auto Command = ReadString(HKEY_CURRENT_USER, Shell + "\\" + Verb + "\\command", "");
    if (!Command) return "no command for the verb " + Verb + " of " + *Type;
    std::string Line = *Command;
    const size_t File = Line.find("%1");
    if (File == std::string::npos) return "the command does not name the file: " + Line;
    Line.replace(File, 2, Path);
    return StartProgram(Line) ? "" : "could not start " + Line;
}

// ---- The program ---------------------------------------------------------------------

// Runs the wizard's two pages with the test's password.
void ChoosePassword(HWND Wizard)
{
    ASSERT_TRUE(TypeInto(TextFields(Wizard), Password));
    Press(ButtonOf(Wizard, "Next >"));
    const HWND Finish = PollFor([&] { return ButtonOf(Wizard, "Finish"); }, 10s);
    ASSERT_TRUE(Finish) << "the wizard did not take the password";
    Press(Finish);
}

// Types the password into the login and waits for the main window.
HWND LogIn(DWORD Process)
{
    const HWND Login = WaitForForm(L"Autorization...", Process, 60s);
    if (!Login) return nullptr;
    const std::vector<HWND> Fields = TextFields(Login);
    if (Fields.size() != 1 || !Clear(Fields[0]) || !Type(Fields[0], Password)) return nullptr;
    ClickAt(Login, LoginOk);
    return WaitForForm(L"Dorva Kess", Process, 60s);
}

// Closes the main window and waits for its process to end; its exit code.
std::optional<DWORD> Close(HWND Main)
{
    const DWORD Id = ProcessOf(Main);
    THandle Process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Id));
    PostMessageW(Main, WM_CLOSE, 0, 0);
    DWORD Code = 0;
    if (!Process || WaitForSingleObject(Process.Get(), 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(Process.Get(), &Code))
        return std::nullopt;
    return Code;
}

std::vector<std::vector<std::string>> ListedFiles(HWND Main)
{
    const std::vector<HWND> Lists = VisibleChildren(Main, L"SysListView32");
    return Lists.size() == 1 ? ListRows(Lists[0], 2) : std::vector<std::vector<std::string>>{};
}

// ---- After an install -------------------------------------------------------------

TEST(Installed, TheProgramsFilesCarryTheBuildsVersionAndArchitecture)
{
    const std::string Folder = InstallFolder();
    for (const char* Name : Installed) EXPECT_TRUE(Exists(Folder + Name)) << Folder << Name;
    for (const char* Name : {"dkess.exe", "dkess.dll", "dkcrypt.exe"}) {
        EXPECT_EQ(FileVersion(Folder + Name), DK_VERSION) << Name;
        EXPECT_EQ(MachineOf(Folder + Name), Env("DK_EXPECT_ARCH")) << Name;
    }
    const std::string Help = ReadFileText(Folder + "dkess.chm");
    EXPECT_EQ(Help.substr(0, 4), "ITSF") << "dkess.chm is not an HTML Help file";
}

TEST(Installed, OneProductUnderTheUpgradeCode)
{
    const std::vector<std::wstring> Products = RelatedProducts();
    ASSERT_EQ(Products.size(), 1u) << "one package replaces the other";
    EXPECT_EQ(ProductVersion(Products[0]), Env("DK_EXPECT_PRODUCT"));
    // The icon of its entry in the list of installed programs.
    wchar_t Icon[MAX_PATH] = {};
    DWORD Length = MAX_PATH;
    ASSERT_EQ(MsiGetProductInfoW(Products[0].c_str(), L"ProductIcon", Icon, &Length), UINT(ERROR_SUCCESS));
    EXPECT_EQ(ReadFileText(Utf8Text(Icon)).substr(0, 4), std::string("\0\0\1\0", 4)) << Utf8Text(Icon);
}

TEST(Installed, StartMenuShortcutStartsTheInstalledProgramWithItsIcon)
{
    TComScope Com;
    const auto Link = ReadShortcut(Shortcut());
    ASSERT_TRUE(Link) << "no shortcut " << Shortcut();
    EXPECT_TRUE(SameText(Link->Target, InstallFolder() + ProgramName)) << Link->Target;
    EXPECT_TRUE(Exists(Link->Icon)) << "the shortcut's icon " << Link->Icon;
    EXPECT_EQ(ReadFileText(Link->Icon).substr(0, 4), std::string("\0\0\1\0", 4)) << "not an icon: " << Link->Icon;
}

// The package writes, under the user's classes key, what the library's own
// registration writes under HKEY_CLASSES_ROOT, less the approval, which
// lives under the machine's key.
TEST(Installed, RegistrationIsWhatTheLibraryWritesLessTheApproval)
{
    const TValues Package = Registration(HKEY_CURRENT_USER, UserClasses);
    ASSERT_FALSE(Package.empty()) << "nothing under the user's classes key";
    const char Approved[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
    EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, Approved, ClassKey + 6)) << "the package wrote the approval";
    EXPECT_TRUE(Registration(HKEY_CLASSES_ROOT, "").empty()) << "the package wrote to the machine's classes";

    const std::string Dll = "\"" + InstallFolder() + "dkess.dll\"";
    ASSERT_EQ(RunProgram("regsvr32 /s " + Dll), 0);
    const TValues Library = Registration(HKEY_CLASSES_ROOT, "");
    EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, Approved, ClassKey + 6)) << "the library writes its approval";
    EXPECT_EQ(RunProgram("regsvr32 /u /s " + Dll), 0);
    // Its removal keeps the approval: gone too, as the package left things.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, WideText(Approved).c_str(), WideText(ClassKey + 6).c_str());
    EXPECT_EQ(Package, Library);
    EXPECT_EQ(Registration(HKEY_CURRENT_USER, UserClasses), Package) << "the library's removal took the user's entries";
}

// The extension names a type of its own, with a readable name, the icon
// of an encrypted file and a double-click that runs the installed program
// on the file; all of it for the user alone.
TEST(Installed, EncryptedFilesHaveATypeOfTheirOwn)
{
    for (const auto& [Key, Value] : FileType()) {
        SCOPED_TRACE(Key);
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, UserClasses + Key, "").value_or("(none)"), Value);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + Key)) << "in the machine's classes";
    }
}

// The type's icon, as the shell loads it from where the type says: an icon
// group of the installed program named by its number (which does not
// depend on the order of the groups), in every size from 16 to 256 pixels
// (icon_test checks the images themselves against the drawn file).
TEST(Installed, EncryptedFilesShowTheirOwnIcon)
{
    const std::string Location =
        ReadString(HKEY_CURRENT_USER, std::string(UserClasses) + TypeKey + "\\DefaultIcon", "").value_or("");
    const size_t Comma = Location.rfind(',');
    ASSERT_NE(Comma, std::string::npos) << "no icon: " << Location;
    const std::string File = Location.substr(0, Comma);
    const int Index = std::atoi(Location.c_str() + Comma + 1);
    ASSERT_LT(Index, 0) << "an icon by its place, not by its number: " << Location;
    EXPECT_TRUE(SameText(File, InstallFolder() + ProgramName)) << File;

    HICON Large = nullptr, Small = nullptr;
    ExtractIconExW(WideText(File).c_str(), Index, &Large, &Small, 1);
    EXPECT_TRUE(Large && Small) << "the shell does not load " << Location;
    if (Large) DestroyIcon(Large);
    if (Small) DestroyIcon(Small);

    const HMODULE Program =
        LoadLibraryExW(WideText(File).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(Program) << File;
    // The sides of an icon group, as its entries list them (0 stands for 256).
    const auto Sides = [&](const wchar_t* Name) {
        std::vector<int> Found;
        const HRSRC Resource = FindResourceW(Program, Name, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
        const HGLOBAL Loaded = Resource ? LoadResource(Program, Resource) : nullptr;
        const auto* Bytes = static_cast<const BYTE*>(Loaded ? LockResource(Loaded) : nullptr);
        if (!Bytes || SizeofResource(Program, Resource) < 6) return Found;
        const WORD Count = WORD(Bytes[4] | Bytes[5] << 8);
        for (WORD I = 0; I < Count && 6 + 14u * (I + 1) <= SizeofResource(Program, Resource); ++I)
            Found.push_back(Bytes[6 + 14 * I] == 0 ? 256 : Bytes[6 + 14 * I]);
        return Found;
    };
    EXPECT_EQ(Sides(MAKEINTRESOURCEW(-Index)), (std::vector<int>{16, 32, 48, 256}));
    FreeLibrary(Program);
}

TEST(Installed, RootIsTheInstallFolder)
{
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, SettingsKey, RootValue), InstallFolder());
}

// ---- Using what was installed ----------------------------------------------------

// The Explorer entry, as Explorer finds it under the user's classes key,
// starts the installed program on a file; the first start asks for a new
// password, then for it at the login; the file goes into the safe; F1
// opens the installed help file; closing stores the safe list beside the
// program.
TEST(Use, ExplorerEntryStartsTheInstalledProgram)
{
    ASSERT_TRUE(CreateDirectoryW(WideText(DataFolder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteFileText(Letter, LetterText));

    // The help viewer's stand-in records how it was started.
    wchar_t Windows[MAX_PATH] = {};
    GetWindowsDirectoryW(Windows, MAX_PATH);
    const std::string Record = Utf8Text(Windows) + "\\record.txt";
    DeleteFileW(WideText(Record).c_str());

    TComScope Com;
    const auto ClassText = ReadString(HKEY_CURRENT_USER, UserClasses + std::string(HandlerKey), "");
    ASSERT_TRUE(ClassText) << "no handler under the user's classes key";
    const auto Library =
        ReadString(HKEY_CURRENT_USER, UserClasses + std::string("CLSID\\") + *ClassText + "\\InprocServer32", "");
    ASSERT_TRUE(Library) << "no library for " << *ClassText;
    CLSID Class{};
    ASSERT_EQ(CLSIDFromString(WideText(*ClassText).c_str(), &Class), S_OK);
    std::string Entry;
    ASSERT_EQ(ChooseExplorerEntry(*Library, Class, {Letter}, Entry), "");
    EXPECT_EQ(Entry, "Encrypt to Dorva Kess...");

    const HWND Wizard = WaitForForm(L"Administration Password", 0, 60s);
    ASSERT_TRUE(Wizard) << "the installed program did not start";
    const DWORD Id = ProcessOf(Wizard);
    ASSERT_NO_FATAL_FAILURE(ChoosePassword(Wizard));
    const HWND Main = LogIn(Id);
    ASSERT_TRUE(Main) << "the login did not lead to the main window";
    EXPECT_TRUE(PollFor([&] { return ListedFiles(Main).size() == 1; }, 30s));
    EXPECT_EQ(ListedFiles(Main), (std::vector<std::vector<std::string>>{{"letter.txt", DataFolder}}));
    EXPECT_TRUE(Exists(Letter + EncryptedExtension));
    EXPECT_FALSE(Exists(Letter));

    PressKey(Main, VK_F1);
    std::string Started;
    ASSERT_TRUE(PollFor([&] { return test::WholeRecord(Started = ReadFileText(Record)); }, 20s))
        << "F1 did not start the help viewer";
    wchar_t Short[MAX_PATH] = {};
    GetShortPathNameW(WideText(InstallFolder() + "dkess.chm").c_str(), Short, MAX_PATH);
    EXPECT_TRUE(Started.find(Utf8Text(Short)) != std::string::npos ||
                Started.find("\"" + InstallFolder() + "dkess.chm\"") != std::string::npos)
        << Started;

    const auto Code = Close(Main);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
    EXPECT_EQ(ReadFileText(InstallFolder() + SafeListName), Letter + "\r\n");
}

// A double-click on an encrypted file of the safe, while the installed
// program runs and is logged in, takes the file out as the command line
// does: the shell starts the installed program on it, which hands it over.
TEST(Use, OpeningAnEncryptedFileTakesItOut)
{
    const std::string Folder = "C:\\Dorva notes\\";
    const std::string Note = Folder + "note.txt", NoteText = "Opened with a double-click.\r\n";
    const std::string Encrypted = Note + EncryptedExtension;
    ASSERT_TRUE(CreateDirectoryW(WideText(Folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteFileText(Note, NoteText));

    const std::string Program = "\"" + InstallFolder() + ProgramName + "\"";
    const DWORD Id = StartProgram(Program);
    ASSERT_NE(Id, 0u) << "cannot start " << Program;
    const HWND Main = LogIn(Id);
    ASSERT_TRUE(Main) << "the login did not lead to the main window";
    ASSERT_EQ(RunProgram(Program + " \"" + Note + "\""), 0) << "the hand-over of " << Note;
    ASSERT_TRUE(PollFor([&] { return Exists(Encrypted) && !Exists(Note) && ListedFiles(Main).size() == 2; }, 30s))
        << Note << " did not go into the safe";

    ASSERT_EQ(OpenAsTheShellDoes(Encrypted), "");
    const std::vector<std::vector<std::string>> OnlyTheLetter = {{"letter.txt", DataFolder}};
    EXPECT_TRUE(PollFor([&] { return !Exists(Encrypted) && Exists(Note) && ListedFiles(Main) == OnlyTheLetter; }, 30s));
    EXPECT_FALSE(Exists(Encrypted));
    EXPECT_EQ(ReadFileText(Note), NoteText);
    EXPECT_EQ(ListedFiles(Main), OnlyTheLetter);

    const auto Code = Close(Main);
    ASSERT_TRUE(Code) << "the program did not end";
    EXPECT_EQ(*Code, 0u);
    EXPECT_EQ(ReadFileText(InstallFolder() + SafeListName), Letter + "\r\n");
    DeleteFileW(WideText(Note).c_str());
    RemoveDirectoryW(WideText(Folder).c_str());
}

// The program, started from its shortcut, still knows the safe.
TEST(Use, ShortcutStartsTheProgramWithTheSafeAsItWas)
{
    ASSERT_GE(ShellExecuteW(nullptr, L"open", WideText(Shortcut()).c_str(), nullptr, nullptr, SW_SHOWNORMAL),
              HINSTANCE(32));
    const HWND Login = WaitForForm(L"Autorization...", 0, 60s);
    ASSERT_TRUE(Login) << "the program did not start from its shortcut";
    const HWND Main = LogIn(ProcessOf(Login));
    ASSERT_TRUE(Main);
    EXPECT_TRUE(PollFor([&] { return !ListedFiles(Main).empty(); }, 10s));
    EXPECT_EQ(ListedFiles(Main), (std::vector<std::vector<std::string>>{{"letter.txt", DataFolder}}));
    const auto Code = Close(Main);
    ASSERT_TRUE(Code);
    EXPECT_EQ(*Code, 0u);
}

// ---- After the removal ------------------------------------------------------------

TEST(Removed, TheProgramGoesAndTheSafeStays)
{
    const std::string Folder = InstallFolder();
    for (const char* Name : Installed) EXPECT_FALSE(Exists(Folder + Name)) << Name;
    EXPECT_FALSE(Exists(Shortcut()));
    EXPECT_TRUE(RelatedProducts().empty());
    EXPECT_TRUE(Registration(HKEY_CURRENT_USER, UserClasses).empty());
    for (const auto& Type : FileType()) EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, UserClasses + Type.Key)) << Type.Key;

    EXPECT_EQ(ReadFileText(Folder + SafeListName), Letter + "\r\n");
    EXPECT_TRUE(Exists(Letter + EncryptedExtension));
    EXPECT_FALSE(Exists(Letter));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, SettingsKey, RootValue), Folder);
    EXPECT_TRUE(ReadString(HKEY_CURRENT_USER, SettingsKey, HashValue)) << "the password's digest went";
}

}  // namespace
}  // namespace dk::e2e
