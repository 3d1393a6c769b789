// The program that the batch-kill test starts and kills: the main window and
// its progress window, logged in with the test's password, run one batch
// over the test's folder. Each of the hundred files goes in when its plain
// copy is there and comes out otherwise, as a user would name them; what
// comes out is listed in the safe, but for one file from elsewhere.
//
//   batchkill_child FOLDER\ EVENT
//
// EVENT (a named event the test made) is set just before the batch starts.
// The exit status is 0 when the batch ran to its end with nothing left
// undone (the kept copy of the file from elsewhere is no failure); the
// report, if any, goes to the standard error.
#include <windows.h>

#include <cstdio>
#include <string>

#include "KillFolder.h"
#include "app/LDUnit.h"
#include "app/decoder.h"
#include "app/names.h"
#include "app/password.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Files.h"

int main()
{
    using namespace dk;
    const std::vector<std::string> Arguments = CommandLineArguments();
    if (Arguments.size() != 3) {
        std::fputs("usage: batchkill_child FOLDER\\ EVENT\n", stderr);
        return 64;
    }
    const std::string& Folder = Arguments[1];
    const HANDLE Started = OpenEventW(EVENT_MODIFY_STATE, FALSE, WideText(Arguments[2]).c_str());
    if (!Started) {
        std::fputs("batchkill_child: no such event\n", stderr);
        return 65;
    }

    Application().Title = "Dorva Kess";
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
    if (Report.find("could not be") != std::string::npos && Report.find(" exists already. ") == std::string::npos) {
        std::fprintf(stderr, "batchkill_child: %s\n", Report.c_str());
        return 1;
    }
    return 0;
}
