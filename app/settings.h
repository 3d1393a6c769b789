// The settings window: the mask option, the password change while the safe
// is empty, and an About tab. Made once at start-up, shown modelessly by the
// main window's settings button; closing it only hides it.
#pragma once

#include <string>

#include "classlib/ComCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

namespace dk {

// What the settings window asks of the main window.
class TSafeState {
public:
    virtual ~TSafeState() = default;
    // Files in the safe stay under the key they were put in with: while
    // there are any, or a batch runs, the password stays.
    virtual bool FilesInSafe() const = 0;
    virtual bool BatchRunning() const = 0;
    // The program's version, for the main window's label.
    virtual void ShowVersion(const std::string& Version) = 0;
};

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
    // Owned by Owner; Safe is the main window's state.
    Tsett(TForm& Owner, TSafeState& Safe);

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
    // The addresses stand at 72, not 64: "Web-site:" is 49 pixels wide in
    // the system's face and would run under an address at 64.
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
    TSafeState& FSafe;
};

}  // namespace dk
