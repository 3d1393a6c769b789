/*
 * Reads a file's version strings and runs the settings window on the shared config. FormCreate
 * loads the mask option and the version, which it also passes to the main window through FSafe.
 * Typing in Edit1 sets passEdited, and okClick looks at the password fields only when that flag is
 * set. okClick saves the mask first, then checks the confirmation and the state of the safe before
 * it changes the password.
 */
#include "app/settings.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "app/about.h"
#include "app/config.h"
#include "app/usererror.h"
#include "base/wipe.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {

// ---- TFileVersionReader ----------------------------------------------------------

void TFileVersionReader::SetFilename(const std::string& Path)
{
    FFilename = Path;
    // The previous file's results are cleared before the first check, so a read that raises leaves
    // no old strings behind.
    FSize = 0;
    for (std::string* Text : {&LanguageInfo, &CompanyName, &FileDescription, &FileVersion, &InternalName,
                              &LegalCopyright, &OriginalFilename, &ProductName, &ProductVersion, &Comments})
        Text->clear();
    if (!FileExists(Path)) throw Exception("File not found: " + Path);

    const std::wstring Name = WideText(Path);
    DWORD Ignored = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Name.c_str(), &Ignored);
    if (Size == 0) throw Exception("Invalid version info record in file " + Path);
    FSize = Size;
    std::vector<BYTE> Buffer(Size, 0);
    if (!GetFileVersionInfoW(Name.c_str(), 0, Size, Buffer.data()))
        throw Exception("Invalid version info record in file " + Path);

    void* Value = nullptr;
    UINT Length = 0;
    // The table holds pairs of 16-bit words, language then code page. Four bytes make one pair,
    // and only the first is used.
    if (!VerQueryValueW(Buffer.data(), L"\\VarFileInfo\\Translation", &Value, &Length) || Length < 4)
        throw Exception("Invalid language info in file " + Path);
    const auto* Translation = static_cast<const WORD*>(Value);
    // Eight hex digits and the closing zero: the words 0x0409 and 0x04E4 give "040904E4", which
    // names the string block queried below.
    char Info[9];
    std::snprintf(Info, sizeof Info, "%04X%04X", Translation[0], Translation[1]);
    LanguageInfo = Info;

    const struct {
        const char* Name;
        std::string* Text;
    } Fields[] = {
        {"CompanyName", &CompanyName},   {"FileDescription", &FileDescription}, {"FileVersion", &FileVersion},
        {"InternalName", &InternalName}, {"LegalCopyright", &LegalCopyright},   {"OriginalFilename", &OriginalFilename},
        {"ProductName", &ProductName},   {"ProductVersion", &ProductVersion},   {"Comments", &Comments}};
    for (const auto& Field : Fields) {
        const std::wstring Query = WideText("\\StringFileInfo\\" + LanguageInfo + "\\" + Field.Name);
        wchar_t* Text = nullptr;
        UINT Chars = 0;
        // Text points into Buffer, so it is converted while the buffer lives. A missing or empty
        // string becomes "n/a" and raises nothing.
        const bool Found = VerQueryValueW(Buffer.data(), Query.c_str(), reinterpret_cast<void**>(&Text), &Chars) &&
                           Text && Chars > 0 && Text[0] != L'\0';
        *Field.Text = Found ? Utf8Text(Text) : "n/a";
    }
}

// ---- Tsett -------------------------------------------------------------------------

Tsett::Tsett(TForm& Owner, TSafeState& Safe) : TForm(&Owner), FSafe(Safe)
{
    SetCaption("Settings");
    SetBorderStyle(TFormBorderStyle::SizeToolWin);
    SetSize(392, 273);
    SetPosition(TPosition::MainFormCenter);

    pass.SetEnabled(false);
    // A password is never shown while it is typed.
    for (TEdit* Field : {&Edit1, &Edit2}) Field->SetPasswordChar('*');
    Label12.SetFontColor(clRed);
    Image1.SetIcon(ProgramIcon);
    Label1.SetFont(TFont{"Arial", 21, true, clGray});
    Label6.SetCaption(MakerWebAddress);
    Label7.SetCaption(SupportMailAddress);
    for (TLabel* Link : {&Label6, &Label7}) {
        Link->SetFontColor(clBlue);
        Link->SetCursor(IDC_HAND);
    }

    // Events.
    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    Edit1.OnChange = [this] { Edit1Change(); };
    ok.OnClick = [this] { okClick(); };
    Label6.OnClick = [this] { Label6Click(); };
    Label7.OnClick = [this] { Label7Click(); };
}

void Tsett::FormCreate()
{
    mask.SetChecked(config.mask);
    // Raises when the module has no readable version resource, and then neither window gets a
    // version text.
    VersionReader.SetFilename(ModuleFileName());
    const std::string Version = "Version " + VersionReader.FileVersion;
    FSafe.ShowVersion(Version);
    Label2.SetCaption(Version);
}

void Tsett::FormShow()
{
    // Asked at each showing, since the window is only hidden between uses. okClick asks again,
    // because the safe can fill while this modeless window is open.
    pass.SetEnabled(!FSafe.FilesInSafe());
    passEdited = false;
    // The first control of the page that can take keys.
    ActiveControl = pass.Enabled() ? static_cast<TWinControl*>(&Edit1) : &mask;
}

void Tsett::Edit1Change() { passEdited = true; }

void Tsett::okClick()
{
    // What changes here is written at once, whatever follows: a kill or
    // the end of the session must not bring back the old setting.
    if (config.mask != mask.Checked()) {
        config.mask = mask.Checked();
        SaveRecord(config);
    }
    if (!passEdited) return Hide();
    std::string Password = Edit1.Text(), Confirm = Edit2.Text();
    // Declared after the strings, so both wipers are destroyed while their strings still exist, on
    // the early returns and on a raise alike.
    WipeOnExit WipePassword(Password), WipeConfirm(Confirm);
    if (Password != Confirm) return ShowUserError("The password and confirmation do not match, please re-enter!");
    // Files in the safe stay under the key they were put in with: while
    // there are any (or a batch is putting some in), the password stays.
    if (FSafe.FilesInSafe() || FSafe.BatchRunning())
        return ShowUserError("You must decrypt all files before changing your password");
    // A raise here leaves the fields and passEdited as they were, so the next Ok tries the same
    // password again.
    ChangePassword(config, Password);
    Edit1.SetText("");
    Edit2.SetText("");
    // Cleared after the fields are emptied, so a change event from emptying Edit1 cannot leave it
    // set.
    passEdited = false;
    SaveRecord(config);
    Hide();
}

void Tsett::Label6Click()
{
    ShellExecuteW(Handle(), L"open", WideText(MakerWebAddress).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Tsett::Label7Click()
{
    // The mailto: scheme has the shell start the user's mail program; the bare address would be
    // taken for a file name.
    ShellExecuteW(Handle(), L"open", WideText(std::string("mailto:") + SupportMailAddress).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}

}  // namespace dk
