// The program's icons: the files that tools/icon draws, the resources that
// dkess.exe carries (its own icon, and the icon of an encrypted file that
// the installer names for the .DorvaKess file type), and the windows that
// show the program's icon. This test carries the same resources as
// dkess.exe, so its windows are the program's windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "WinePaths.h"
#include "app/LDUnit.h"
#include "app/pass.h"
#include "app/settings.h"
#include "app/startup.h"
#include "classlib/Encoding.h"
#include "classlib/Graphics.h"

namespace dk {
namespace {

using test::FromBuildPath;

// One image of an icon: its side and its bytes as stored (a BITMAPINFOHEADER
// and its rows, or a PNG file).
struct TIconImage {
    int Side = 0;
    int BitCount = 0;
    std::string Bytes;

    bool Png() const { return Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0; }
    // Blue, green, red, alpha of a pixel of a bitmap image (Y = 0 is the top
    // row; the rows are stored from the bottom up).
    const uint8_t* Pixel(int X, int Y) const
    {
        return reinterpret_cast<const uint8_t*>(Bytes.data()) + sizeof(BITMAPINFOHEADER) +
               4 * (size_t(Side - 1 - Y) * Side + X);
    }
    // Whether the 1-bit mask after the pixels marks the pixel transparent.
    bool Masked(int X, int Y) const
    {
        const size_t Row = (size_t(Side) + 31) / 32 * 4;
        const size_t Mask = sizeof(BITMAPINFOHEADER) + 4 * size_t(Side) * Side;
        return (uint8_t(Bytes[Mask + Row * size_t(Side - 1 - Y) + X / 8]) & (0x80 >> (X % 8))) != 0;
    }
};

#pragma pack(push, 2)
struct TGroupEntry {  // an image of an icon group resource (RT_GROUP_ICON)
    BYTE Width, Height, Colors, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

// The resource types, as numbers of wide names (RT_GROUP_ICON and RT_ICON
// are given as 8-bit text).
const LPCWSTR IconGroupType = MAKEINTRESOURCEW(14);
const LPCWSTR IconType = MAKEINTRESOURCEW(3);

int SideOf(BYTE Width) { return Width == 0 ? 256 : Width; }

// The images of the .ico file, in its order.
std::vector<TIconImage> ReadIconFile(const std::string& Path)
{
    const std::string File = test::ReadBytes(Path);
    std::vector<TIconImage> Images;
    if (File.size() < 6) return Images;
    WORD Count;
    std::memcpy(&Count, File.data() + 4, 2);
    for (size_t i = 0; i < Count && 6 + 16 * (i + 1) <= File.size(); ++i) {
        const char* Entry = File.data() + 6 + 16 * i;
        WORD BitCount;
        DWORD Bytes, Offset;
        std::memcpy(&BitCount, Entry + 6, 2);
        std::memcpy(&Bytes, Entry + 8, 4);
        std::memcpy(&Offset, Entry + 12, 4);
        if (size_t(Offset) + Bytes > File.size()) break;
        Images.push_back({SideOf(BYTE(Entry[0])), BitCount, File.substr(Offset, Bytes)});
    }
    return Images;
}

// dkess.exe's resources, read as data.
class TProgramResources {
public:
    TProgramResources()
        : FModule(LoadLibraryExW(WideText(FromBuildPath(DKESS_EXE)).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~TProgramResources()
    {
        if (FModule) FreeLibrary(FModule);
    }
    HMODULE Module() const { return FModule; }

    // The name of the first icon group, the one Explorer shows for the file.
    std::string FirstIconGroup() const
    {
        std::string Name;
        EnumResourceNamesW(FModule, IconGroupType, &First, reinterpret_cast<LONG_PTR>(&Name));
        return Name;
    }

    // The images of the group, in its order.
    std::vector<TIconImage> Group(const wchar_t* Name) const
    {
        std::vector<TIconImage> Images;
        const std::string Header = Data(Name, IconGroupType);
        if (Header.size() < 6) return Images;
        WORD Count;
        std::memcpy(&Count, Header.data() + 4, 2);
        for (size_t i = 0; i < Count && 6 + sizeof(TGroupEntry) * (i + 1) <= Header.size(); ++i) {
            TGroupEntry Entry;
            std::memcpy(&Entry, Header.data() + 6 + sizeof(TGroupEntry) * i, sizeof Entry);
            Images.push_back({SideOf(Entry.Width), Entry.BitCount, Data(MAKEINTRESOURCEW(Entry.Id), IconType)});
        }
        return Images;
    }

private:
    static BOOL CALLBACK First(HMODULE, LPCWSTR, LPWSTR Found, LONG_PTR Param)
    {
        *reinterpret_cast<std::string*>(Param) =
            IS_INTRESOURCE(Found) ? "#" + std::to_string(uintptr_t(Found)) : Utf8Text(Found);
        return FALSE;
    }

    std::string Data(const wchar_t* Name, const wchar_t* Type) const
    {
        const HRSRC Found = FindResourceW(FModule, Name, Type);
        const HGLOBAL Loaded = Found ? LoadResource(FModule, Found) : nullptr;
        const void* Bytes = Loaded ? LockResource(Loaded) : nullptr;
        return Bytes ? std::string(static_cast<const char*>(Bytes), SizeofResource(FModule, Found)) : std::string();
    }

    HMODULE FModule;
};

// The icon drawn at its size over a background of one colour.
TBitmap Drawn(HICON Icon, int Side, COLORREF Background)
{
    TBitmap Picture(Side, Side);
    Picture.Canvas().FillRect(RECT{0, 0, Side, Side}, Background);
    DrawIconEx(Picture.DC(), 0, 0, Icon, Side, Side, 0, nullptr, DI_NORMAL);
    GdiFlush();
    return Picture;
}

// Where the drawn picture differs from the bitmap image laid over the
// background by more than rounding: "x,y" of the first few places.
std::vector<std::string> Differences(const TBitmap& Picture, const TIconImage& Image, COLORREF Background)
{
    std::vector<std::string> Places;
    for (int Y = 0; Y < Image.Side; ++Y)
        for (int X = 0; X < Image.Side; ++X) {
            const uint8_t* P = Image.Pixel(X, Y);
            const auto Over = [&](int Colour, int Under) { return (Colour * P[3] + Under * (255 - P[3])) / 255; };
            const COLORREF Wanted = RGB(Over(P[2], GetRValue(Background)), Over(P[1], GetGValue(Background)),
                                        Over(P[0], GetBValue(Background)));
            const TColor Got = Picture.Pixel(X, Y);
            const auto Near = [](int A, int B) { return A - B <= 2 && B - A <= 2; };
            if (!Near(GetRValue(Got), GetRValue(Wanted)) || !Near(GetGValue(Got), GetGValue(Wanted)) ||
                !Near(GetBValue(Got), GetBValue(Wanted)))
                if (Places.size() < 5) Places.push_back(std::to_string(X) + "," + std::to_string(Y));
        }
    return Places;
}

const TIconImage* ImageOfSide(const std::vector<TIconImage>& Images, int Side)
{
    for (const auto& Image : Images)
        if (Image.Side == Side) return &Image;
    return nullptr;
}

// The icons dkess.exe carries, each as drawn into its file.
struct TIconCase {
    const char* Name;
    const wchar_t* Group;
    const char* File;
};
const TIconCase Icons[] = {{"program", L"MAINICON", DK_ICON_FILE},
                           {"encrypted file", MAKEINTRESOURCEW(DK_FILE_ICON_ID), DK_FILE_ICON_FILE}};

class TheIcon : public ::testing::Test {
protected:
    TProgramResources Program;
};

TEST_F(TheIcon, TheProgramCarriesTheDrawnFilesItsOwnIconFirst)
{
    ASSERT_TRUE(Program.Module()) << DKESS_EXE;
    EXPECT_EQ(Program.FirstIconGroup(), "MAINICON");

    // The installer takes the files or names the program's groups; the
    // program must carry the same images.
    for (const TIconCase& Case : Icons) {
        SCOPED_TRACE(Case.Name);
        const std::vector<TIconImage> File = ReadIconFile(FromBuildPath(Case.File));
        const std::vector<TIconImage> Carried = Program.Group(Case.Group);
        std::vector<int> Sides;
        for (const auto& Image : File) Sides.push_back(Image.Side);
        EXPECT_EQ(Sides, (std::vector<int>{16, 32, 48, 256}));
        ASSERT_EQ(Carried.size(), File.size());
        for (size_t i = 0; i < File.size(); ++i) {
            SCOPED_TRACE(File[i].Side);
            EXPECT_EQ(Carried[i].Side, File[i].Side);
            EXPECT_EQ(Carried[i].BitCount, 32);
            EXPECT_TRUE(Carried[i].Bytes == File[i].Bytes) << "dkess.exe carries another image than " << Case.File;
        }
    }
    // The encrypted file's icon is a drawing of its own in every size.
    const std::vector<TIconImage> Own = Program.Group(Icons[0].Group), Files = Program.Group(Icons[1].Group);
    for (size_t i = 0; i < Own.size() && i < Files.size(); ++i)
        EXPECT_FALSE(Own[i].Bytes == Files[i].Bytes) << "the program's own image at " << Own[i].Side;
}

// The small images as 32-bit bitmaps with alpha, whose mask agrees with it
// (older shell code draws by the mask); the large one as PNG.
TEST_F(TheIcon, TheSmallImagesAreBitmapsWithAlphaAndAMaskThatAgrees)
{
    for (const TIconCase& Case : Icons)
        for (const auto& Image : Program.Group(Case.Group)) {
            SCOPED_TRACE(std::string(Case.Name) + " " + std::to_string(Image.Side));
            if (Image.Side == 256) {
                EXPECT_TRUE(Image.Png());
                continue;
            }
            ASSERT_GE(Image.Bytes.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER Header;
            std::memcpy(&Header, Image.Bytes.data(), sizeof Header);
            EXPECT_EQ(Header.biWidth, Image.Side);
            EXPECT_EQ(Header.biHeight, 2 * Image.Side);  // the pixels and the mask
            EXPECT_EQ(Header.biBitCount, 32);
            const size_t Row = (size_t(Image.Side) + 31) / 32 * 4;
            ASSERT_EQ(Image.Bytes.size(), sizeof Header + (4 * size_t(Image.Side) + Row) * Image.Side);
            int Clear = 0, Solid = 0, Wrong = 0;
            for (int Y = 0; Y < Image.Side; ++Y)
                for (int X = 0; X < Image.Side; ++X) {
                    const uint8_t Alpha = Image.Pixel(X, Y)[3];
                    Clear += Alpha == 0;
                    Solid += Alpha == 255;
                    Wrong += Image.Masked(X, Y) != (Alpha == 0);
                }
            EXPECT_EQ(Wrong, 0) << "pixels whose mask bit says otherwise than their alpha";
            EXPECT_GT(Clear, 0) << "no transparent corner";
            EXPECT_GT(Solid, Image.Side * Image.Side / 2) << "mostly see-through";
        }
}

// Through the system's loader, every size comes out at that size: clear in
// the corner, solid in the middle; the bitmaps pixel for pixel as stored.
TEST_F(TheIcon, TheSystemDrawsEverySizeAsStored)
{
    for (const TIconCase& Case : Icons) {
        const std::vector<TIconImage> Images = Program.Group(Case.Group);
        for (int Side : {16, 32, 48, 256}) {
            SCOPED_TRACE(std::string(Case.Name) + " " + std::to_string(Side));
            const HICON Icon =
                static_cast<HICON>(LoadImageW(Program.Module(), Case.Group, IMAGE_ICON, Side, Side, LR_DEFAULTCOLOR));
            ASSERT_TRUE(Icon);
            const TBitmap OnBlack = Drawn(Icon, Side, RGB(0, 0, 0)), OnWhite = Drawn(Icon, Side, RGB(255, 255, 255));
            EXPECT_EQ(OnBlack.Pixel(0, 0), RGB(0, 0, 0));
            EXPECT_EQ(OnWhite.Pixel(0, 0), RGB(255, 255, 255));
            EXPECT_EQ(OnBlack.Pixel(Side / 2, Side / 2), OnWhite.Pixel(Side / 2, Side / 2));
            const TIconImage* Image = ImageOfSide(Images, Side);
            ASSERT_TRUE(Image);
            if (!Image->Png()) {
                EXPECT_EQ(Differences(OnBlack, *Image, RGB(0, 0, 0)), std::vector<std::string>{});
                EXPECT_EQ(Differences(OnWhite, *Image, RGB(255, 255, 255)), std::vector<std::string>{});
            }
            DestroyIcon(Icon);
        }
    }
}

// Each window's large and small icon, set on the window and in its class,
// in the sizes of this display.
TEST_F(TheIcon, EveryWindowOfTheProgramHasIt)
{
    const HICON Large = ProgramIcon(GetSystemMetrics(SM_CXICON));
    const HICON Small = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
    const HICON System = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    ASSERT_NE(Large, System);
    ASSERT_NE(Small, System);
    ASSERT_NE(Small, Large);

    Tmain Main;
    Main.burner = std::make_unique<Tburner>(&Main);
    Tsetup Wizard(&Main);
    Tpassform Login(&Main);
    Tsett Settings(Main, Main);
    for (const auto& [Name, Form] :
         std::initializer_list<std::pair<const char*, TForm*>>{{"main", &Main},
                                                               {"progress", Main.burner.get()},
                                                               {"wizard", &Wizard},
                                                               {"login", &Login},
                                                               {"settings", &Settings}}) {
        SCOPED_TRACE(Name);
        const HWND Window = Form->Handle();
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Window, WM_GETICON, ICON_BIG, 0)), Large);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(Window, WM_GETICON, ICON_SMALL, 0)), Small);
        EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(Window, GCLP_HICON)), Large);
        EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(Window, GCLP_HICONSM)), Small);
    }
}

// The wizard's page and the About tab show the 32-pixel image where the
// system's application icon used to be.
TEST_F(TheIcon, TheWizardAndTheAboutTabShowItAtTheSizeOfTheirPicture)
{
    const std::vector<TIconImage> Images = Program.Group(L"MAINICON");
    const TIconImage* Image = ImageOfSide(Images, 32);
    ASSERT_TRUE(Image);
    Tmain Main;
    Tsetup Wizard(&Main);
    Tsett Settings(Main, Main);
    const struct {
        const char* Name;
        TWinControl& Page;
        TImage& Picture;
    } Cases[] = {{"wizard", Wizard.Default, Wizard.Image1}, {"about", Settings.TabSheet2, Settings.Image1}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        ASSERT_EQ(Case.Picture.Width(), 32);
        ASSERT_EQ(Case.Picture.Height(), 32);
        TBitmap Painted(32, 32);
        Case.Page.PaintBackground(Painted.DC(), Case.Picture.BoundsRect());
        GdiFlush();
        EXPECT_EQ(Differences(Painted, *Image, ColorToRGB(Case.Page.Color())), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace dk
