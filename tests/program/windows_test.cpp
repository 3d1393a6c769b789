// The start sequence with its wizard and login, and the settings window,
// driven through their controls while their modal loops run.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "AccessibleTest.h"
#include "Raises.h"
#include "RegistryFixture.h"
#include "UiTest.h"
#include "app/LDUnit.h"
#include "app/config.h"
#include "app/pass.h"
#include "app/password.h"
#include "app/settings.h"
#include "app/startup.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"
#include "classlib/Timers.h"
#include "crypto/CryptoAPI.h"
#include "crypto/aes.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk::test {
namespace {

std::string DigestOf(const std::string& Bytes)
{
    std::string Digest;
    DigestText(DigestMD5, Bytes, Digest);
    return Digest;
}

std::string Protect(const std::string& Text, const std::string& Shift = DefaultShift)
{
    uint8_t Key[16];
    KeyFromText(Key, 16, Shift);
    std::string Result;
    CipherString(Text, Key, 16, true, Result);
    return Result;
}

// A click on a button of a shown form, as the user makes it; returns once
// the click is handled.
void Click(TWinControl& Button)
{
    ASSERT_TRUE(ClickOn(Button.Handle())) << "the form is not in front";
    PumpInput();
}

template <class T>
T* OpenForm(const char* Caption)
{
    HWND Window = FindWindowW(nullptr, WideText(Caption).c_str());
    return Window ? dynamic_cast<T*>(TWinControl::FromHandle(Window)) : nullptr;
}

// Runs Action on the form of that caption once it is open, looking for it
// every 20 ms from the message loop that runs then (its modal loop).
template <class T>
void WhenOpen(const char* Caption, std::function<void(T&)> Action)
{
    auto* Poll = new TTimer(20);
    Poll->OnTimer = [Poll, Caption, Action] {
        T* Form = OpenForm<T>(Caption);
        if (!Form || !IsWindowVisible(Form->Handle())) return;
        Poll->SetEnabled(false);
        Application().Queue([Poll] { delete Poll; });
        Action(*Form);
    };
    Poll->SetEnabled(true);
}

// Types the password into the login once it opens, and presses Ok.
void LogInWhenAsked(const std::string& Password)
{
    WhenOpen<Tpassform>("Autorization...", [Password](Tpassform& Login) {
        Login.Edit1.SetText(Password);
        Login.OkButton.OnClick();
    });
}

// Runs Action once Ready holds, looking every 20 ms from whatever message
// loop runs then.
void WhenReady(std::function<bool()> Ready, std::function<void()> Action)
{
    auto* Poll = new TTimer(20);
    Poll->OnTimer = [Poll, Ready, Action] {
        if (!Ready()) return;
        Poll->SetEnabled(false);
        Application().Queue([Poll] { delete Poll; });
        Action();
    };
    Poll->SetEnabled(true);
}

class StartSequence : public RegistryTest {
protected:
    StartSequence() : RegistryTest(SettingsKey) {}
    void SetUp() override
    {
        RegistryTest::SetUp();
        CreateKey(TestKey);
        SetRawString(TestKey, "root", Folder);
        Main = std::make_unique<Tmain>();
        Main->OnBatchReport = [this](const std::string& Text) { Reports.push_back(Text); };
    }
    void TearDown() override
    {
        Main.reset();
        RegistryTest::TearDown();
    }
    void Start() { Main->DoCreate(); }
    // Sends the main window a WM_COPYDATA of that mark and bytes; its answer.
    LRESULT Send(uintptr_t Mark, const std::string& Bytes)
    {
        COPYDATASTRUCT Data{Mark, DWORD(Bytes.size()), const_cast<char*>(Bytes.data())};
        return SendMessageW(Main->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data));
    }
    LRESULT Send(const THandOver& H) { return Send(H.Mark, H.Bytes); }
    // The start sequence with the password "pw" known and typed at the login.
    void StartLoggedIn()
    {
        SetRawString(TestKey, "hash", Protect(DigestOf("pw")));
        LogInWhenAsked("pw");
        Start();
        ASSERT_TRUE(Main->Started());
    }
    bool NothingWritten() const { return ValueCount(TestKey) == 1 && !PathExists(Folder + "files.dat"); }

    std::unique_ptr<Tmain> Main;
    std::vector<std::string> Reports;
    TExceptionRecorder Errors;
};

TEST_F(StartSequence, FirstStartChoosesThePasswordLogsInAndProcessesTheCommandLine)
{
    WriteBytes(Folder + "a.txt", "alpha");
    Main->CommandLinePaths = {Folder + "a.txt"};
    WhenOpen<Tsetup>("Administration Password", [](Tsetup& Wizard) {
        Wizard.Edit1.SetText("p\u00e4ss");
        Wizard.Edit2.SetText("p\u00e4ss");
        Wizard.next.OnClick();
        EXPECT_EQ(Wizard.next.Caption(), "Finish");
        EXPECT_EQ(Wizard.Notebook1.PageIndex(), 1);
        WhenOpen<Tpassform>("Autorization...", [](Tpassform& Login) {
            Login.Edit1.SetText("p\u00e4ss");
            Login.OkButton.OnClick();
        });
        Wizard.next.OnClick();  // Finish
    });
    Start();

    ASSERT_TRUE(Main->Started());
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{});
    EXPECT_EQ(LoginPassword, "p\xe4ss") << "the password's bytes in the code page";
    EXPECT_EQ(config.password.Digest(), DigestOf("p\xe4ss")) << "after the login the digest is kept as text";
    EXPECT_FALSE(PathExists(Folder + "a.txt"));
    uint8_t Key[16];
    KeyFromText(Key, 16, "p\xe4ss");
    CipherFile(Folder + "a.txt.DorvaKess", Folder + "a.back", Key, 16, false);
    EXPECT_EQ(ReadBytes(Folder + "a.back"), "alpha") << "processed with the new password";
    EXPECT_EQ(std::vector<std::string>(Main->SafeList.begin(), Main->SafeList.end()),
              std::vector<std::string>{Folder + "a.txt"});
    // Kept as soon as they are known: the password once the login took
    // it, the list once the batch had changed it.
    EXPECT_EQ(GetRaw(TestKey, "hash").Bytes, Protect(DigestOf("p\xe4ss")) + '\0');
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), Folder + "a.txt\r\n");

    bool CanClose = true;
    Main->FormClose(CanClose);
    EXPECT_TRUE(CanClose);
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), Folder + "a.txt\r\n");
}

TEST_F(StartSequence, CancelInTheLoginTouchesNothingAndWritesNothing)
{
    SetRawString(TestKey, "hash", Protect(DigestOf("pw")));
    WriteBytes(Folder + "a.txt", "alpha");
    Main->CommandLinePaths = {Folder + "a.txt"};
    WhenOpen<Tpassform>("Autorization...", [](Tpassform& Login) {
        Login.Edit1.SetText("wrong");
        Login.OkButton.OnClick();
        Login.CancelButton.OnClick();
    });
    Start();
    EXPECT_FALSE(Main->Started());
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{"The Password is invalid! Try again."});
    EXPECT_EQ(ReadBytes(Folder + "a.txt"), "alpha");
    EXPECT_FALSE(PathExists(Folder + "a.txt.DorvaKess"));
    EXPECT_EQ(ValueCount(TestKey), 2u);
    EXPECT_FALSE(PathExists(Folder + "files.dat"));
    EXPECT_TRUE(LoginPassword.empty());
}

// Closing the wizard by other means: Cancel before a password is accepted,
// Finish after.
TEST_F(StartSequence, WizardClosedByOtherMeans)
{
    for (bool Accepted : {false, true}) {
        SCOPED_TRACE(Accepted ? "after acceptance" : "before acceptance");
        config = TConfig{};
        DeleteKeyTree(TestKey);
        CreateKey(TestKey);
        SetRawString(TestKey, "root", Folder);
        Main = std::make_unique<Tmain>();
        WhenOpen<Tsetup>("Administration Password", [Accepted](Tsetup& Wizard) {
            if (Accepted) {
                Wizard.next.OnClick();  // both empty: the empty password
                WhenOpen<Tpassform>("Autorization...", [](Tpassform& Login) { Login.OkButton.OnClick(); });
            }
            PostMessageW(Wizard.Handle(), WM_CLOSE, 0, 0);
        });
        Start();
        EXPECT_EQ(Main->Started(), Accepted);
        if (Accepted) {
            EXPECT_EQ(config.password.Digest(), DigestOf("")) << "the empty password is a password";
        }
    }
}

TEST_F(StartSequence, HandOverDuringTheLoginIsAnsweredAtOnceAndProcessedAfter)
{
    SetRawString(TestKey, "hash", Protect(DigestOf("pw")));
    WriteBytes(Folder + "cmd.txt", "c");
    WriteBytes(Folder + "later.txt", "l");
    Main->CommandLinePaths = {Folder + "cmd.txt"};
    LRESULT Answer = -1;
    WhenOpen<Tpassform>("Autorization...", [&](Tpassform& Login) {
        Answer = Send(MakeHandOver({Folder + "later.txt"}));
        EXPECT_TRUE(PathExists(Folder + "later.txt")) << "nothing starts while the login is open";
        EXPECT_FALSE(IsWindowVisible(Main->Handle()));
        Login.Edit1.SetText("pw");
        Login.OkButton.OnClick();
    });
    Start();
    ASSERT_TRUE(Main->Started());
    EXPECT_EQ(Answer, 1);
    EXPECT_EQ(std::vector<std::string>(Main->SafeList.begin(), Main->SafeList.end()),
              (std::vector<std::string>{Folder + "cmd.txt", Folder + "later.txt"}));
}

// The password is the bytes that were typed: another letter case or a
// blank before or after it is another password.
TEST_F(StartSequence, LoginRefusesThePasswordInAnotherCaseOrWithABlank)
{
    SetRawString(TestKey, "hash", Protect(DigestOf("Pass word")));
    std::vector<std::string> Tried;
    WhenOpen<Tpassform>("Autorization...", [&](Tpassform& Login) {
        for (const char* Typed : {"pass word", "PASS WORD", "Pass word ", " Pass word", "Pass  word"}) {
            Login.Edit1.SetText(Typed);
            Login.OkButton.OnClick();
            if (Login.ModalResult() == mrNone) Tried.push_back(Typed);
        }
        Login.Edit1.SetText("Pass word");
        Login.OkButton.OnClick();
    });
    Start();
    ASSERT_TRUE(Main->Started());
    EXPECT_EQ(Tried.size(), 5u) << "refused: " << ::testing::PrintToString(Tried);
    EXPECT_EQ(Errors.Messages, std::vector<std::string>(5, "The Password is invalid! Try again."));
    EXPECT_EQ(LoginPassword, "Pass word");
}

// The login without a mouse: Enter checks the password (a wrong one is
// refused and the dialog stays), Esc cancels; and as a screen reader sees
// it: the password field and the three buttons, whose Ok logs in.
TEST_F(StartSequence, LoginByTheKeyboardAndByAScreenReader)
{
    const struct {
        const char* What;
        bool Started;
        std::function<void(Tpassform&)> Use;
    } Cases[] = {
        {"Enter", true,
         [this](Tpassform& Login) {
             Login.Edit1.SetText("wrong");
             EXPECT_TRUE(PressKey(Login.Handle(), VK_RETURN));
             WhenReady([this] { return Errors.Messages.size() == 1; },
                       [&Login] {
                           Login.Edit1.SetText("pw");
                           EXPECT_TRUE(PressKey(Login.Handle(), VK_RETURN));
                       });
         }},
        {"Esc", false,
         [](Tpassform& Login) {
             Login.Edit1.SetText("pw");
             EXPECT_TRUE(PressKey(Login.Handle(), VK_ESCAPE));
         }},
        {"the screen reader's Ok", true,
         [](Tpassform& Login) {
             TComPtr<IAccessible> Object = ClientObject(Login.Handle());
             ASSERT_TRUE(Object);
             EXPECT_TRUE(HasChildWindow(Object.Get(), Login.Edit1.Handle())) << "the password field";
             std::vector<std::pair<std::string, LONG>> Buttons;
             for (const TAccChild& Child : AccChildren(Object.Get()))
                 if (Child.Id) Buttons.emplace_back(Child.Name, Child.State);
             EXPECT_EQ(Buttons, (std::vector<std::pair<std::string, LONG>>{
                                    {"Ok", STATE_SYSTEM_DEFAULT}, {"Cancel", 0}, {"Help", 0}}));
             Login.Edit1.SetText("pw");
             EXPECT_TRUE(InvokeElement(Login.Handle(), "Ok"));
         }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Errors.Messages.clear();
        LoginPassword.clear();
        Main = std::make_unique<Tmain>();
        SetRawString(TestKey, "hash", Protect(DigestOf("pw")));
        // A key that does nothing would leave the login open for ever: after
        // a while the test closes it itself, and says so.
        bool Stuck = false;
        WhenOpen<Tpassform>("Autorization...", [&](Tpassform& Login) {
            Case.Use(Login);
            const HWND Window = Login.Handle();
            const ULONGLONG Deadline = GetTickCount64() + 20000;
            WhenReady([Window, Deadline] { return !IsWindowVisible(Window) || GetTickCount64() > Deadline; },
                      [&Stuck, &Login, Window] {
                          if (!IsWindowVisible(Window)) return;
                          Stuck = true;
                          Login.CancelButton.OnClick();
                      });
        });
        Start();
        EXPECT_FALSE(Stuck) << "the login did not react";
        EXPECT_EQ(Main->Started(), Case.Started);
        EXPECT_EQ(LoginPassword, Case.Started ? "pw" : "");
        if (std::string(Case.What) == "Enter") {
            EXPECT_EQ(Errors.Messages, std::vector<std::string>{"The Password is invalid! Try again."});
        }
    }
}

TEST_F(StartSequence, HandOverOfAnotherKindIsAnswered0)
{
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    WriteBytes(Folder + "x.txt", "x");
    const std::string Text = Folder + "x.txt," + '\0';
    EXPECT_EQ(Send(998, Text), 0);
    EXPECT_TRUE(PathExists(Folder + "x.txt"));
    EXPECT_EQ(Send(999, Text), 1);
    EXPECT_TRUE(PathExists(Folder + "x.txt.DorvaKess")) << "answered once its batch has ended";
    EXPECT_FALSE(PathExists(Folder + "x.txt"));
}

// Hand-overs that no later start makes: foreign marks, any byte counts,
// texts without or with NULs, commas and more commas, invalid UTF-8, long
// paths, and names of devices, pipes and folders. None crashes or hangs the
// instance, a foreign mark is answered 0, and nothing is touched: a name
// that is not a regular file fails its batch as an unreadable file does.
TEST_F(StartSequence, HostileHandOversTouchNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    WriteBytes(Folder + "real.txt", "real");
    CreateDirectoryW(WideText(Folder + "folder").c_str(), nullptr);
    const HANDLE Pipe =
        CreateNamedPipeW(L"\\\\.\\pipe\\dk-hostile", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    const std::string Long = Folder + std::string(300, 'n') + ".txt";
    const struct {
        const char* What;
        uintptr_t Mark;
        std::string Bytes;
        LRESULT Answer;
    } Cases[] = {
        {"a foreign mark", 1000, "C:\\x.txt,", 0},
        {"the UTF-8 mark's neighbour", HandOverUtf8Mark + 1, std::string("C:\\x.txt\0", 9), 0},
        {"no bytes", HandOverMark, "", 1},
        {"no NUL", HandOverMark, "C:\\nowhere\\x.txt", 1},
        {"NULs inside", HandOverMark, std::string("\0\0,\0,", 5), 1},
        {"a megabyte of commas", HandOverMark, std::string(1 << 20, ','), 1},
        {"invalid UTF-8", HandOverUtf8Mark, std::string("C:\\\xC3(\0", 6), 0},
        {"a path of 300 characters", HandOverMark, Long + ",", 1},
        {"a folder", HandOverMark, Folder + "folder,", 1},
        {"devices", HandOverMark, "CON,NUL,COM1,\\\\.\\PhysicalDrive0,", 1},
        {"a pipe", HandOverUtf8Mark, std::string("\\\\.\\pipe\\dk-hostile\0", 20), 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        Reports.clear();
        EXPECT_EQ(Send(Case.Mark, Case.Bytes), Case.Answer);
        EXPECT_EQ(ReadBytes(Folder + "real.txt"), "real");
        EXPECT_TRUE(Main->SafeList.Count() == 0) << Main->SafeList.Text();
        for (const auto& Report : Reports)
            EXPECT_EQ(Report.find("\"\""), std::string::npos) << "an empty name: " << Report;
    }
    EXPECT_FALSE(PathExists(Long + ".DorvaKess"));
    EXPECT_FALSE(PathExists(Folder + "folder.DorvaKess"));

    // An empty entry before a real path: the real file goes in.
    EXPECT_EQ(Send(HandOverMark, "," + Folder + "real.txt," + '\0'), 1);
    EXPECT_TRUE(PathExists(Folder + "real.txt.DorvaKess"));
    EXPECT_EQ(std::vector<std::string>(Main->SafeList.begin(), Main->SafeList.end()),
              std::vector<std::string>{Folder + "real.txt"});
    if (Pipe != INVALID_HANDLE_VALUE) CloseHandle(Pipe);
}

TEST_F(StartSequence, BrokenStoredDigestIsShownAndTheLoginStillOpens)
{
    SetRawString(TestKey, "hash", "not*base64");
    SetRawDword(TestKey, "mask", 1);
    bool Opened = false, Masked = false;
    WhenOpen<Tpassform>("Autorization...", [&](Tpassform& Login) {
        Opened = true;
        Masked = Login.Edit1.PasswordChar() == '*';
        Login.CancelButton.OnClick();
    });
    Start();
    EXPECT_TRUE(Opened);
    EXPECT_TRUE(Masked);
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{"Invalid Base64 Character"});
    EXPECT_EQ(config.password.Digest(), "not*base64") << "the stored text stays";
    EXPECT_FALSE(Main->Started());
}

TEST_F(StartSequence, StartUpFailureIsShownAndWritesNothing)
{
    SetRawString(TestKey, "mask", "yes");
    Start();
    EXPECT_FALSE(Main->Started());
    EXPECT_EQ(Errors.Messages, std::vector<std::string>{"Invalid data type for 'mask'"});
    EXPECT_EQ(ValueCount(TestKey), 2u);
    EXPECT_FALSE(PathExists(Folder + "files.dat"));
}

TEST_F(StartSequence, ExitSavesAndAFailingSaveKeepsTheWindowOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Main->SafeList.Add("C:\\a\\x.txt");
    // files.dat cannot be made where a folder of that name stands.
    ASSERT_TRUE(CreateDirectoryW(WideText(Folder + "files.dat").c_str(), nullptr));
    bool CanClose = true;
    Main->FormClose(CanClose);
    EXPECT_FALSE(CanClose);
    ASSERT_EQ(Errors.Messages.size(), 1u);
    EXPECT_EQ(Errors.Messages[0].rfind("Cannot create file", 0), 0u) << Errors.Messages[0];

    // Back to running, with everything in place: a hand-over is still
    // taken, and encrypted under the user's password.
    WriteBytes(Folder + "late.txt", "late");
    EXPECT_EQ(Send(MakeHandOver({Folder + "late.txt"})), 1);
    uint8_t Key[16];
    KeyFromText(Key, 16, "pw");
    CipherFile(Folder + "late.txt.DorvaKess", Folder + "late.back", Key, 16, false);
    EXPECT_EQ(ReadBytes(Folder + "late.back"), "late");
    ASSERT_EQ(Reports.size(), 1u) << "the list could not be written after the batch either";
    EXPECT_EQ(Reports[0].rfind("The safe list could not be saved: Cannot create file", 0), 0u) << Reports[0];

    RemoveDirectoryW(WideText(Folder + "files.dat").c_str());
    CanClose = true;
    Main->FormClose(CanClose);
    EXPECT_TRUE(CanClose);
    EXPECT_EQ(ReadBytes(Folder + "files.dat"), "C:\\a\\x.txt\r\n" + Folder + "late.txt\r\n");
    EXPECT_EQ(GetRaw(TestKey, "hash").Bytes.size(), 65u) << "64 characters and the NUL";

    // Ended: a hand-over now is refused, and nothing changes.
    WriteBytes(Folder + "after.txt", "after");
    EXPECT_EQ(Send(MakeHandOver({Folder + "after.txt"})), 0);
    EXPECT_TRUE(PathExists(Folder + "after.txt"));
    EXPECT_FALSE(PathExists(Folder + "after.txt.DorvaKess"));
}

// ---- The wizard ----------------------------------------------------------------------

class Wizard : public StartSequence {};

// Tab walks the wizard's first page as it is laid out for reading: the
// explanation, the two fields, then the buttons, and round again.
TEST_F(Wizard, TabWalksTheExplanationTheFieldsAndTheButtons)
{
    auto W = Application().CreateForm<Tsetup>(Main.get());
    W->Show();
    const std::vector<std::pair<const char*, HWND>> Expected = {
        {"Memo1", W->Memo1.Handle()},   {"Edit1", W->Edit1.Handle()}, {"Edit2", W->Edit2.Handle()},
        {"cancel", W->cancel.Handle()}, {"next", W->next.Handle()},   {"back", W->back.Handle()},
        {"help", W->help.Handle()},     {"Memo1", W->Memo1.Handle()}};
    HWND At = W->Memo1.Handle();
    for (size_t i = 1; i < Expected.size(); ++i) {
        At = GetNextDlgTabItem(W->Handle(), At, FALSE);
        EXPECT_EQ(At, Expected[i].second) << "after " << Expected[i - 1].first << " comes " << Expected[i].first;
    }
}

TEST_F(Wizard, MismatchNewPasswordsAndBack)
{
    config = TConfig{};
    config.shift = DefaultShift;
    auto W = Application().CreateForm<Tsetup>(Main.get());
    W->Show();
    W->Edit1.SetText("one");
    W->Edit2.SetText("two");
    Click(W->next);
    EXPECT_EQ(Errors.Messages,
              std::vector<std::string>{"The password and confirmation do not match, please re-enter!"});
    EXPECT_EQ(config.password.Stored(), "");
    EXPECT_EQ(W->next.Caption(), "Next >");

    W->Edit2.SetText("one");
    Click(W->next);
    const std::string First = config.password.Stored();
    EXPECT_EQ(First, Protect(DigestOf("one")));
    Click(W->back);
    EXPECT_EQ(W->next.Caption(), "Next >");
    EXPECT_EQ(W->Notebook1.PageIndex(), 0);
    Click(W->next);
    EXPECT_EQ(config.password.Stored(), First) << "made afresh from the digest, never protected twice";

    // A password that the code page cannot hold would become another one.
    Click(W->back);
    config.password = TPasswordRecord();
    Errors.Messages.clear();
    W->Edit1.SetText("\u5bc6\u7801");
    W->Edit2.SetText("\u5bc6\u7801");
    Click(W->next);
    EXPECT_EQ(config.password.Stored(), "");
    ASSERT_EQ(Errors.Messages.size(), 1u);
    EXPECT_NE(Errors.Messages[0].find("cannot store exactly"), std::string::npos);
}

// ---- The settings window -------------------------------------------------------------

class Settings : public StartSequence {
protected:
    void SetUp() override
    {
        StartSequence::SetUp();
        config = TConfig{};
        config.root = Folder;
        config.shift = DefaultShift;
        LogInWithOld();
        Sett = Application().CreateForm<Tsett>(*Main, *Main);
    }
    // The record and the logged-in password as after a login with "old".
    static void LogInWithOld()
    {
        uint8_t Key[16];
        ShiftKey(config, Key);
        config.password.Choose("old", Key);
        LoginPassword = "old";
    }
    std::unique_ptr<Tsett> Sett;
};

TEST_F(Settings, VersionTextsComeFromTheVersionResource)
{
    // The test program has no version resource: the window is made anyway.
    ASSERT_EQ(Errors.Messages.size(), 1u);
    EXPECT_EQ(Errors.Messages[0], "Invalid version info record in file " + ModuleFileName());
    EXPECT_EQ(Sett->Label2.Caption(), "Version:");

    TFileVersionReader Reader;
    const std::string Program = FullPathName(ExecutableFolder() + "..\\..\\app\\dkess.exe");
    Reader.SetFilename(Program);
    EXPECT_EQ(Reader.FileVersion, DK_VERSION);
    EXPECT_EQ(Reader.LanguageInfo, "040904B0");
    EXPECT_EQ(Reader.ProductName, "Dorva Kess");
    EXPECT_EQ(Reader.Comments, "n/a");
    EXPECT_GT(Reader.Size(), 0u);
    EXPECT_EQ(test::MessageOf([&] { Reader.SetFilename(Folder + "missing.exe"); }),
              "File not found: " + Folder + "missing.exe");
    EXPECT_EQ(Reader.FileVersion, "") << "cleared before reading";
}

// Closing the window by its caption button stores nothing: the check box
// keeps its new state until the next Ok, the setting stays.
TEST_F(Settings, CloseByTheCaptionButtonKeepsTheMaskSetting)
{
    Sett->Show();
    ASSERT_FALSE(config.mask);
    Click(Sett->mask);
    ASSERT_TRUE(Sett->mask.Checked());
    SendMessageW(Sett->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(Sett->Handle()));
    EXPECT_FALSE(config.mask) << "the caption button stored the check box";
    Sett->Show();
    EXPECT_TRUE(Sett->mask.Checked()) << "the check box keeps its state";
    Click(Sett->ok);
    EXPECT_TRUE(config.mask);
}

TEST_F(Settings, PasswordFieldsFollowTheSafeAtEachShowing)
{
    const struct {
        size_t Entries;
        bool Enabled;
    } Showings[] = {{1, false}, {0, true}, {2, false}};
    for (const auto& S : Showings) {
        Main->SafeList.Clear();
        for (size_t i = 0; i < S.Entries; ++i) Main->SafeList.Add("C:\\x" + std::to_string(i));
        Sett->Show();
        EXPECT_EQ(Sett->pass.Enabled(), S.Enabled) << S.Entries;
        EXPECT_FALSE(Sett->passEdited);
        Sett->Hide();
    }
}

TEST_F(Settings, OkStoresTheMaskFirstAndChangesThePasswordOnlyWhenAllows)
{
    const struct {
        const char* What;
        const char* Password;  // nullptr: not typed into
        const char* Confirm;
        size_t SafeEntries;       // added after the window was shown
        const char* Error;        // nullptr: none
        const char* NewPassword;  // nullptr: unchanged
    } Cases[] = {
        {"only the confirmation typed", nullptr, "x", 0, nullptr, nullptr},
        {"mismatch", "new", "other", 0, "The password and confirmation do not match, please re-enter!", nullptr},
        {"a change on an empty safe", "new", "new", 0, nullptr, "new"},
        {"emptied fields set the empty password", "", "", 0, nullptr, ""},
        {"files added after the window opened", "new", "new", 1,
         "You must decrypt all files before changing your password", nullptr},
        {"outside the code page", "\u5bc6", "\u5bc6", 0, "cannot store exactly", nullptr},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        LogInWithOld();
        config.mask = false;
        Errors.Messages.clear();
        Main->SafeList.Clear();
        Sett->Show();
        Sett->mask.SetChecked(true);
        if (Case.Password) {
            Sett->Edit1.SetText("typed");
            Sett->Edit1.SetText(Case.Password);
        }
        Sett->Edit2.SetText(Case.Confirm);
        for (size_t i = 0; i < Case.SafeEntries; ++i) Main->SafeList.Add("C:\\x");
        Click(Sett->ok);

        EXPECT_TRUE(config.mask) << "stored first, whatever follows";
        if (Case.Error) {
            ASSERT_EQ(Errors.Messages.size(), 1u);
            EXPECT_NE(Errors.Messages[0].find(Case.Error), std::string::npos) << Errors.Messages[0];
            EXPECT_TRUE(Sett->Visible()) << "the window stays open";
        } else {
            EXPECT_EQ(Errors.Messages, std::vector<std::string>{});
            EXPECT_FALSE(IsWindowVisible(Sett->Handle()));
        }
        const std::string Expected = Case.NewPassword ? Case.NewPassword : "old";
        EXPECT_EQ(config.password.Digest(), DigestOf(Expected));
        EXPECT_EQ(LoginPassword, Expected);
        // Stored at once: a kill now must not bring the old ones back.
        EXPECT_EQ(GetRaw(TestKey, "mask").Bytes, std::string("\1\0\0\0", 4));
        if (Case.NewPassword) {
            EXPECT_EQ(GetRaw(TestKey, "hash").Bytes, Protect(DigestOf(Expected)) + '\0');
        }
        Sett->Hide();
    }
}

}  // namespace
}  // namespace dk::test
