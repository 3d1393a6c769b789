// The safe list and the record on disk while the program runs: written as
// batches change the list (at most about once a second), and saved at the
// end of the Windows session before and after the file in hand, so that a
// kill or the end of the session at any moment loses no more than that.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "BatchFixture.h"
#include "app/listsaver.h"
#include "classlib/Encoding.h"

namespace dk::test {
namespace {

using namespace std::chrono_literals;

// The saver on a clock of the test's own: which changes are written at
// once, which wait for their second, and what a failing write leaves.
TEST(ListSaver, WritesAChangeAtOnceOrWhenItsSecondHasPassed)
{
    enum TStep { Change, Flush, Fail, Heal };
    const struct {
        int At;  // ms on the test's clock
        TStep Step;
        int Writes;  // tries of a write so far
        bool Unwritten;
    } Steps[] = {
        {0, Change, 1, false},      // the first change goes at once
        {300, Change, 1, true},     // within the second: it waits
        {600, Change, 1, true},     //   and so does the next
        {900, Flush, 2, false},     // the end of a batch writes it
        {950, Flush, 2, false},     // nothing unwritten: nothing written
        {2000, Change, 3, false},   // a second later: at once again
        {2100, Fail, 3, false},     // the disk refuses from now on
        {3100, Change, 4, true},    // tried, failed, kept unwritten
        {3200, Change, 4, true},    //   and not tried again within its second
        {3300, Heal, 4, true},      // the disk takes it again
        {3400, Flush, 5, false},    // the end of the batch writes it
    };
    auto Now = std::chrono::steady_clock::time_point() + 1h;
    int Writes = 0;
    bool Failing = false;
    TListSaver Saver(
        [&] {
            ++Writes;
            if (Failing) throw std::runtime_error("disk full");
        },
        1s, [&] { return Now; });
    const auto Start = Now;
    for (const auto& S : Steps) {
        SCOPED_TRACE("at " + std::to_string(S.At) + " ms");
        Now = Start + std::chrono::milliseconds(S.At);
        switch (S.Step) {
        case Change: Saver.Changed(); break;
        case Flush: Saver.Flush(); break;
        case Fail: Failing = true; break;
        case Heal: Failing = false; break;
        }
        EXPECT_EQ(Writes, S.Writes);
        EXPECT_EQ(Saver.Unwritten(), S.Unwritten);
        EXPECT_EQ(Saver.Failure(), S.Unwritten && Writes == 4 ? "disk full" : "");
    }
    Failing = true;
    Saver.Changed();
    EXPECT_THROW(Saver.Flush(), std::runtime_error) << "the end of a batch says when it cannot write";

    // A change that waits is written when its second has passed, with no
    // change after it: the timer of the user-interface thread.
    Failing = false;
    int Real = 0;
    TListSaver Timed([&] { ++Real; }, 200ms);
    Timed.Changed();
    Timed.Changed();
    EXPECT_EQ(Real, 1);
    EXPECT_TRUE(PumpUntil([&] { return Real == 2; }, 10000)) << "the waiting change was never written";
    EXPECT_FALSE(Timed.Unwritten());
}

class Safekeeping : public BatchTest {
protected:
    LRESULT SendSession(UINT Message, WPARAM W, LPARAM L) { return SendMessageW(Main->Handle(), Message, W, L); }
};

// Each batch leaves files.dat as the list stands; during a batch a change
// is on disk at most about a second after it was made.
TEST_F(Safekeeping, BatchesWriteTheListAsTheyChangeIt)
{
    for (const char* Name : {"a", "b"}) Write(Name, Name);
    Run({PathOf("a"), PathOf("b")});
    EXPECT_EQ(SavedList(), ListText({PathOf("a"), PathOf("b")}));
    Run({PathOf("a.DorvaKess")});
    EXPECT_EQ(SavedList(), ListText({PathOf("b")})) << "a file taken out leaves the list on disk too";

    // Three files, the last a large one: the entries of the first two,
    // which come within a second of the last write, are written while the
    // third is in hand, with no change after them.
    Write("c", "c");
    Write("d", "d");
    Write("e", std::string(32 << 20, 'e'));
    std::string DuringE;
    AtTurn([&](const std::string& Path) {
        if (Path != PathOf("e")) return;
        const std::string Wanted = ListText({PathOf("b"), PathOf("c"), PathOf("d")});
        PumpUntil([&] { return SavedList() == Wanted; }, 10000);
        DuringE = SavedList();
    });
    Run({PathOf("c"), PathOf("d"), PathOf("e")});
    EXPECT_EQ(DuringE, ListText({PathOf("b"), PathOf("c"), PathOf("d")}));
    EXPECT_EQ(SavedList(), ListText({PathOf("b"), PathOf("c"), PathOf("d"), PathOf("e")}));
    EXPECT_EQ(Reports, std::vector<std::string>{});
}

// The session ends while a batch runs: the system is told why the program
// holds it up; the file in hand is finished and listed, the rest is left
// alone, hand-overs are refused, and the program ends with all saved.
TEST_F(Safekeeping, EndOfTheSessionFinishesTheFileInHandAndSavesIt)
{
    for (const char* Name : {"f1", "f2", "f3"}) Write(Name, std::string(24 << 20, Name[1]));
    LRESULT Query = -1;
    std::string ReasonWhileBusy, WrittenAtEnd;
    SeeWorker([&](TFileOp Op, const std::string& Path) {
        if (Path != PathOf("f2")) return;
        // The end of the session waits for the worker: it is queued, and
        // the file's end waits until it has begun.
        if (Op == TFileOp::Open)
            Application().Queue([&] {
                Query = SendSession(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
                ReasonWhileBusy = Main->BlockReason();
                SendSession(WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
                WrittenAtEnd = SavedList();
            });
        if (Op == TFileOp::Delete) WaitForCancelOnWorker();
    });
    Run({PathOf("f1"), PathOf("f2"), PathOf("f3")});
    EXPECT_EQ(Query, TRUE) << "the end of the session is never vetoed";
    EXPECT_EQ(ReasonWhileBusy, Tmain::FinishingReason);
    EXPECT_EQ(Main->BlockReason(), "") << "given back once all was saved";
    EXPECT_EQ(WrittenAtEnd, ListText({PathOf("f1"), PathOf("f2")})) << "the file in hand is finished and listed";
    EXPECT_TRUE(Exists("f2.DorvaKess"));
    EXPECT_FALSE(Exists("f2"));
    EXPECT_EQ(Read("f3"), std::string(24 << 20, '3')) << "the files after it are left alone";
    EXPECT_FALSE(Exists("f3.DorvaKess"));
    EXPECT_EQ(Main->Batches.State(), TBatches::TState::Closed);

    Write("late", "late");
    const std::string Bytes = MakeHandOver({PathOf("late")}).Bytes;
    COPYDATASTRUCT Data{999, DWORD(Bytes.size()), const_cast<char*>(Bytes.data())};
    EXPECT_EQ(SendMessageW(Main->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), 0);
    EXPECT_TRUE(Exists("late")) << "refused, and left alone";
}

// Between batches nothing holds the session up; a save that fails puts its
// reason where the shut-down screen shows it, and the program goes on
// running, so that it can still be closed.
TEST_F(Safekeeping, EndOfTheSessionSaysWhenTheSafeCannotBeSaved)
{
    Write("a", "a");
    Run({PathOf("a")});
    ASSERT_EQ(SavedList(), ListText({PathOf("a")}));
    EXPECT_EQ(SendSession(WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(Main->BlockReason(), "") << "nothing to finish";

    // files.dat cannot be replaced where a folder of that name stands.
    ASSERT_TRUE(DeleteFileW(WideText(Home.PathOf(SafeListName)).c_str()));
    ASSERT_TRUE(CreateDirectoryW(WideText(Home.PathOf(SafeListName)).c_str(), nullptr));
    SendSession(WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(Main->BlockReason().rfind("Dorva Kess could not save the safe: Cannot create file", 0), 0u)
        << Main->BlockReason();
    EXPECT_EQ(Main->Batches.State(), TBatches::TState::Running);

    // The session went on after all: the reason is taken back.
    SendSession(WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(Main->BlockReason(), "");
    EXPECT_EQ(Reports, std::vector<std::string>{}) << "no message box at the end of a session";
}

}  // namespace
}  // namespace dk::test
