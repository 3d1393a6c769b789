// Registration and unregistration of dkess.dll by the system's regsvr32.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "classlib/ComServer.h"
#include "shellext/ContextM.h"

namespace dk::test {
namespace {

// Runs the system's regsvr32 on the DLL and then reads the registry back, so registration is
// judged by what it leaves behind and not only by its exit code. ReadEntries takes a snapshot of
// the six values concerned, which the tests compare with expected texts or with an earlier
// snapshot. The tests share machine-wide keys, so each one registers the DLL itself first and
// unregisters it at its end.
const std::string ClassKey = std::string("CLSID\\") + ClassText;

// An optional keeps a missing value apart from an empty one, and the defaulted comparison covers
// all six, so two snapshots match only if the same values are missing too.
struct TEntries {
    std::optional<std::string> Description, Server, ThreadingModel, Handler, FolderHandler, Approved;
    bool operator==(const TEntries&) const = default;
};

// The order here must follow the order of the members, as all have the same type and a swap would
// still compile. An empty value name means the key's default value.
TEntries ReadEntries()
{
    return {ReadValue(HKEY_CLASSES_ROOT, ClassKey, ""),
            ReadValue(HKEY_CLASSES_ROOT, ClassKey + "\\InprocServer32", ""),
            ReadValue(HKEY_CLASSES_ROOT, ClassKey + "\\InprocServer32", "ThreadingModel"),
            ReadValue(HKEY_CLASSES_ROOT, HandlerKey, ""),
            ReadValue(HKEY_CLASSES_ROOT, FolderHandlerKey, ""),
            ReadValue(HKEY_LOCAL_MACHINE, ApprovedKey, ClassText)};
}

// The quotes keep a path such as one through "shell ext" together as a single argument.
int Register(const std::string& Dll) { return Run("regsvr32 /s \"" + Dll + "\""); }
int Unregister(const std::string& Dll) { return Run("regsvr32 /u /s \"" + Dll + "\""); }

TEST(Registration, ClassIdentifierTextIsBracedUpperCase) { EXPECT_EQ(GuidText(CLSID_DorvaKessContextMenu), ClassText); }

TEST(Registration, WritesClassHandlersOfFilesAndFoldersAndApprovalAndRepeatsTheSame)
{
    ASSERT_EQ(Register(DllPath()), 0);
    const TEntries First = ReadEntries();
    EXPECT_EQ(First.Description, "Encrypt files with Dorva Kess");
    ASSERT_TRUE(First.Server);
    EXPECT_TRUE(SameText(*First.Server, DllPath())) << *First.Server;
    EXPECT_EQ(First.ThreadingModel, "Apartment");
    EXPECT_EQ(First.Handler, ClassText);
    EXPECT_EQ(First.FolderHandler, ClassText);
    EXPECT_EQ(First.Approved, "Encrypt files with Dorva Kess");

    ASSERT_EQ(Register(DllPath()), 0);
    EXPECT_EQ(ReadEntries(), First);
    Unregister(DllPath());
}

TEST(Registration, UnregisterRemovesClassAndHandlersButKeepsApproval)
{
    ASSERT_EQ(Register(DllPath()), 0);
    ASSERT_EQ(Unregister(DllPath()), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, HandlerKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, FolderHandlerKey));
    // The parent keys also hold other programs' handlers, so removing this one must not take them
    // along.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Directory\\shellex\\ContextMenuHandlers"));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, ApprovedKey, ClassText), "Encrypt files with Dorva Kess");
    // Nothing left to delete is no failure.
    EXPECT_EQ(Unregister(DllPath()), 0);
}

// The library's own path as the registry holds it: its short form when it
// has a space, and exactly as it is, never an 8-bit look-alike ("Ωext"
// would become "Oext", another folder).
TEST(Registration, LibraryPathIsRegisteredAsItIs)
{
    TScratchFolder Scratch("dk-registration");
    const struct {
        const char* Folder;
        bool Short;
    } Cases[] = {
        {"shell ext", true},
        {"Ωext", false},
        {"日本語", false},
    };
    // With this folder present, a path that had lost its "Ω" would lead to a real folder, though
    // one without the DLL.
    Scratch.MakeFolder("Oext");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Folder);
        const std::string Dll = Scratch.MakeFolder(Case.Folder) + "dkess.dll";
        ASSERT_TRUE(CopyFileTo(DllPath(), Dll));
        std::string Expected = Dll;
        if (Case.Short) {
            Expected = ShortPath(Dll);
            ASSERT_FALSE(Expected.empty());
            // Stops the whole test, since a volume may keep no short names and the long path would
            // come back.
            ASSERT_EQ(Expected.find(' '), std::string::npos) << "the system gives no short form without spaces here";
        }

        ASSERT_EQ(Register(Dll), 0);
        const auto Server = ReadValue(HKEY_CLASSES_ROOT, ClassKey + "\\InprocServer32", "");
        ASSERT_TRUE(Server);
        EXPECT_TRUE(SameText(*Server, Expected)) << *Server;
        EXPECT_TRUE(Exists(*Server));
        EXPECT_EQ(Unregister(Dll), 0);
    }
}

}  // namespace
}  // namespace dk::test
