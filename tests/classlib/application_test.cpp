#include "classlib/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "UiTest.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Timers.h"

namespace dk {
namespace {

// Every way the system calls into our code ends an escaping exception in the
// error box: a handler run directly, a timer, work queued from elsewhere.
TEST(Application, ExceptionsEscapingEventsReachTheErrorBox)
{
    struct Case {
        const char* Name;
        std::function<void(std::function<void()> Handler)> Raise;
    };
    const Case Cases[] = {
        {"handler", [](std::function<void()> Handler) { GuardEvent(Handler); }},
        {"timer",
         [](std::function<void()> Handler) {
             TTimer Timer(1);
             bool Fired = false;
             Timer.OnTimer = [&] {
                 Timer.SetEnabled(false);
                 Fired = true;
                 Handler();
             };
             Timer.SetEnabled(true);
             EXPECT_TRUE(test::PumpUntil([&] { return Fired; }));
         }},
        {"queued work",
         [](std::function<void()> Handler) {
             bool Ran = false;
             Application().Queue([&] {
                 Ran = true;
                 Handler();
             });
             EXPECT_TRUE(test::PumpUntil([&] { return Ran; }));
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        test::TExceptionRecorder Errors;
        C.Raise([] { throw Exception("Cannot open file \"C:\\Ωmega\\日本.txt\"."); });
        C.Raise([] { throw std::runtime_error("standard"); });
        C.Raise([] { throw 42; });
        int Runs = 0;
        C.Raise([&] { ++Runs; });
        EXPECT_EQ(Runs, 1);
        EXPECT_EQ(Errors.Messages,
                  (std::vector<std::string>{"Cannot open file \"C:\\Ωmega\\日本.txt\".", "standard", "Unknown error"}));
    }
}

// The arguments that a child process of this test writes into its file.
constexpr wchar_t EchoVariable[] = L"DK_ECHO_ARGUMENTS";

// Starts this test program again with non-ASCII, spaced and quoted
// arguments; the child writes what CommandLineArguments gives it, one per
// line, and the parent compares. (In the child this test only echoes.)
TEST(Application, CommandLineArgumentsArriveAsUtf8)
{
    wchar_t EchoFile[MAX_PATH * 4];
    if (GetEnvironmentVariableW(EchoVariable, EchoFile, DWORD(std::size(EchoFile)))) {
        std::string Lines;
        for (const auto& Argument : CommandLineArguments()) Lines += Argument + "\n";
        test::WriteBytes(Utf8Text(EchoFile), Lines);
        return;
    }

    wchar_t Module[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, Module, DWORD(std::size(Module)));
    // Each argument as the command line has it, and as the program gets it.
    const std::pair<std::wstring, std::string> Arguments[] = {
        {L"--gtest_filter=Application.CommandLineArgumentsArriveAsUtf8",
         "--gtest_filter=Application.CommandLineArgumentsArriveAsUtf8"},
        {L"\"Ωmega 日本 😀.txt\"", "Ωmega 日本 😀.txt"},
        {L"\"C:\\a b\\c.txt\"", "C:\\a b\\c.txt"},
        {L"plain", "plain"},
        {L"\"say \\\"hi\\\"\"", "say \"hi\""},
        {L"\"\"", ""},
    };
    std::wstring CommandLine = L"\"" + std::wstring(Module) + L"\"";
    std::string Expected = Utf8Text(Module) + "\n";
    for (const auto& [Written, Received] : Arguments) {
        CommandLine += L" " + Written;
        Expected += Received + "\n";
    }

    test::TTempFolder Folder("args");
    const std::string Output = Folder.PathOf("Ωmega-arguments.txt");
    SetEnvironmentVariableW(EchoVariable, WideText(Output).c_str());
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    const BOOL Started =
        CreateProcessW(Module, CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process);
    SetEnvironmentVariableW(EchoVariable, nullptr);
    ASSERT_TRUE(Started);
    THandle Child(Process.hProcess), Thread(Process.hThread);
    ASSERT_EQ(WaitForSingleObject(Child.Get(), 60000), WAIT_OBJECT_0);

    EXPECT_EQ(test::ReadBytes(Output), Expected);
}

// The manifest that every program with windows carries declares it
// long-path aware, in the namespace where Windows looks for the setting.
TEST(Application, ManifestDeclaresLongPathAwareness)
{
    const HRSRC Found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(Found) << "no manifest";
    const auto* Bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, Found)));
    const std::string Manifest(Bytes, SizeofResource(nullptr, Found));
    EXPECT_NE(Manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos)
        << Manifest;
}

}  // namespace
}  // namespace dk
