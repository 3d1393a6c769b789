// The program that the batch-kill test starts and kills: the main window and
// its progress window, logged in with the test's password, run one batch
// over the test's folder. Each of the hundred files goes in when its plain
// copy is there and comes out otherwise, as a user would name them; what
// comes out is listed in the safe, but for one file from elsewhere.
//
//   batchkill_child FOLDER\ EVENT [HOME\]
//
// EVENT (a named event the test made) is set just before the batch starts.
// The exit status is 0 when the batch ran to its end with nothing left
// undone (the kept copy of the file from elsewhere is no failure); the
// report, if any, goes to the standard error.
//
// With HOME the safe list is the program's own, HOME\files.dat: loaded at
// the start as a restart loads it, kept up by the batches and saved at the
// end as the exit sequence saves it. The files go in and out in four
// batches of a quarter each, a second apart as a person names them, every
// file named as a person would from what the folder and the list show.
//
//   batchkill_child FOLDER\ EVENT /folder
//
// names the folder itself, as a person names a folder to put in the safe:
// the question is answered yes, and every plain file of the folder goes in.
#include <windows.h>

#include <cstdio>
#include <string>

#include "KillFolder.h"
#include "app/LDUnit.h"
#include "app/config.h"
#include "app/decoder.h"
#include "app/names.h"
#include "app/password.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"

namespace {

using namespace dk;

// Whether a report says that something could not be done; the kept copy
// of a file the safe did not list is no failure.
bool Failed(const std::string& Report) { return Report.find("could not be") != std::string::npos; }

int WholeRun(const std::string& Folder, HANDLE Started, const std::string& Home)
{
    config = TConfig{};
    config.root = Home;
    LoginPassword = test::kill::Password;
    auto Main = std::make_unique<Tmain>();
    LoadSafeList(config, Main->SafeList);
    Main->refreshview();
    Main->OpenBatches(std::make_unique<Tburner>(Main.get()));
    std::string Reports;
    Main->OnBatchReport = [&Reports](const std::string& Text) { Reports += Text + "\n"; };
    Main->Show();
    SetEvent(Started);

    constexpr int Batches = 4, PerBatch = test::kill::FileCount / Batches;
    for (int Batch = 0; Batch < Batches; ++Batch) {
        Main->WorkList.Clear();
        for (int i = Batch * PerBatch; i < (Batch + 1) * PerBatch; ++i) {
            const std::string Plain = Folder + test::kill::FileName(i), Encrypted = Plain + EncryptedExtension;
            const bool HasPlain = FileExists(Plain), HasEncrypted = FileExists(Encrypted);
            // A plain copy that the list names: a taking out was cut short
            // after the plain copy was whole, before the list was written.
            // Left for a person to judge.
            if (HasPlain && IndexOfPath(Main->SafeList, Plain) >= 0) continue;
            if (HasPlain) Main->WorkList.Add(Plain);
            else if (HasEncrypted) Main->WorkList.Add(Encrypted);
        }
        Main->Convert();  // returns when the batch has ended
        const ULONGLONG Until = GetTickCount64() + 1000;
        for (ULONGLONG Time; (Time = GetTickCount64()) < Until;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(Until - Time), QS_ALLINPUT);
            Application().ProcessMessages();
        }
    }
    SaveSettings(config, Main->SafeList);  // as the exit sequence does
    if (Failed(Reports)) {
        std::fprintf(stderr, "batchkill_child: %s\n", Reports.c_str());
        return 1;
    }
    return 0;
}

int FolderRun(std::string Folder, HANDLE Started)
{
    LoginPassword = test::kill::Password;
    auto Main = std::make_unique<Tmain>();
    Main->OpenBatches(std::make_unique<Tburner>(Main.get()));
    std::string Reports;
    Main->OnBatchReport = [&Reports](const std::string& Text) { Reports += Text + "\n"; };
    Main->OnConfirm = [](const std::string&) { return true; };
    Main->Show();
    SetEvent(Started);
    if (Folder.size() > 1 && Folder.back() == '\\') Folder.pop_back();
    Main->Batches.WaitFor(Main->Batches.Request({Folder}));
    if (!Reports.empty()) {
        std::fprintf(stderr, "batchkill_child: %s\n", Reports.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main()
{
    const std::vector<std::string> Arguments = CommandLineArguments();
    if (Arguments.size() != 3 && Arguments.size() != 4) {
        std::fputs("usage: batchkill_child FOLDER\\ EVENT [HOME\\ | /folder]\n", stderr);
        return 64;
    }
    const std::string& Folder = Arguments[1];
    const HANDLE Started = OpenEventW(EVENT_MODIFY_STATE, FALSE, WideText(Arguments[2]).c_str());
    if (!Started) {
        std::fputs("batchkill_child: no such event\n", stderr);
        return 65;
    }

    Application().Title = "Dorva Kess";
    if (Arguments.size() == 4 && Arguments[3] == "/folder") return FolderRun(Folder, Started);
    if (Arguments.size() == 4) return WholeRun(Folder, Started, Arguments[3]);
    LoginPassword = test::kill::Password;
    // Made directly, not by CreateForm: the start sequence (settings, login)
    // is not what this program is about.
    auto Main = std::make_unique<Tmain>();
    Main->OpenBatches(std::make_unique<Tburner>(Main.get()));
    std::string Report;
    Main->OnBatchReport = [&Report](const std::string& Text) { Report = Text; };
    Main->Show();

    // What is only encrypted is in the safe and listed, as the program's
    // list would have it; but for the one file from elsewhere.
    for (int i = 0; i < test::kill::FileCount; ++i) {
        const std::string Plain = Folder + test::kill::FileName(i);
        const bool In = FileExists(Plain) && !(i == test::kill::InTheWayFile && FileExists(Plain + EncryptedExtension));
        Main->WorkList.Add(In ? Plain : Plain + EncryptedExtension);
        if (!In && i != test::kill::UnlistedFile) Main->SafeList.Add(Plain);
    }
    SetEvent(Started);
    Main->Convert();  // returns when the batch has ended and its window is closed

    // The kept copy of the file from elsewhere is reported every time it
    // is taken out, and the file in the way stops the batch every time;
    // anything else that could not be done is a failure.
    if (Failed(Report) && Report.find(" exists already. ") == std::string::npos) {
        std::fprintf(stderr, "batchkill_child: %s\n", Report.c_str());
        return 1;
    }
    return 0;
}
