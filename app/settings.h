// The settings window: the mask option, the password change while the safe
// is empty, and an About tab. Made once at start-up, shown modelessly by the
// main window's settings button; closing it only hides it.
#pragma once

#include <string>

#include "classlib/ComCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {

class Tmain;

// Reads a file's version resource. Setting Filename reads it at once and
// raises "File not found: ", "Invalid version info record in file " or
// "Invalid language info in file ", each followed by the path.
class TFileVersionReader {
public:
    const std::string& Filename() const { return FFilename; }
    void SetFilename(const std::string& Path);

    std::string LanguageInfo, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename,
        ProductName, ProductVersion, Comments;
    // The size in bytes of the version resource last read.
    unsigned long Size() const { return FSize; }

private:
    std::string FFilename;
    unsigned long FSize = 0;
};

class Tsett : public TForm {
public:
    explicit Tsett(Tmain& Main);

    TButton ok{this, {302, 208, 75, 25}, "&Ok"};
    TPageControl PageControl1{this, {8, 8, 369, 193}};
    TTabSheet TabSheet1{&PageControl1, "Password"};
    TGroupBox pass{&TabSheet1, {16, 16, 329, 105}, "  Change Password  "};
    TLabel Label10{&pass, {16, 27}, "Password:"};
    TEdit Edit1{&pass, {88, 24, 209, 21}};
    TLabel Label11{&pass, {16, 51}, "Confirm:"};
    TEdit Edit2{&pass, {88, 48, 209, 21}};
    TLabel Label12{&pass, {16, 80}, "You must decrypt all files before changing your password"};
    TCheckBox mask{&TabSheet1, {24, 136, 177, 17}, "Mask password with asterisk"};
    TTabSheet TabSheet2{&PageControl1, "About"};
    TImage Image1{&TabSheet2, {16, 10, 32, 32}};
    TLabel Label1{&TabSheet2, {64, 8}, "Dorva Kess"};
    TLabel Label2{&TabSheet2, {64, 32}, "Version:"};
    TGroupBox GroupBox1{&TabSheet2, {16, 52, 329, 101}};
    TLabel Label4{&GroupBox1, {16, 36}, "Web-site:"};
    // The addresses stand clear of their captions in the system's face.
    TLabel Label6{&GroupBox1, {72, 36}};
    TLabel Label5{&GroupBox1, {16, 56}, "E-mail:"};
    TLabel Label7{&GroupBox1, {72, 56}};

    TFileVersionReader VersionReader;
    bool passEdited = false;

    void FormCreate();
    void FormShow();
    void Edit1Change();
    void okClick();
    void Label6Click();
    void Label7Click();

private:
    Tmain& FMain;
};

// The error box for a user's mistake in a dialog: the text, an OK button.
void ShowUserError(const std::string& Text);

// A new password as the bytes that its digest and the file key are made of
// (the system's ANSI code page). Raises, with a clear message, when the code
// page cannot hold it exactly: it would become another, weaker password.
std::string NewPasswordBytes(const std::string& Text);

}  // namespace dk
