// The batch: one pass over the paths of a request on a worker thread. A
// path whose extension is ".dorvakess" (in any letter case) is taken out of
// the safe, every other path is put in. The worker changes no window and no
// list itself: the labels, the progress and the safe list are changed on the
// user-interface thread at its request, which it hands over and never waits
// for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/StringLists.h"
#include "classlib/Threads.h"
#include "crypto/aes.h"
#include "crypto/percent.h"

namespace dk {

// ---- Names ---------------------------------------------------------------------

// The text from the last "." of the last path component to the end, dot
// included; "" when the last component has no dot.
std::string_view ExtensionOf(std::string_view Path);
// The path less its extension.
std::string StripExtension(std::string_view Path);
// Whether the path is taken out of the safe: its extension, with only the
// letters A..Z lower-cased, is ".dorvakess".
bool IsTakenOut(std::string_view Path);
// Whether two paths name the same file: equal without regard to letter
// case, by the system's locale-aware comparison of their UTF-16 texts.
bool SamePath(std::string_view A, std::string_view B);
// The first entry of List that is SamePath as Path; -1 when none is.
ptrdiff_t IndexOfPath(const TStringList& List, std::string_view Path);

// ---- The worker ------------------------------------------------------------------

// Where a batch stands when a file's turn comes. The sizes are those of one
// look at each file when the batch began; a file that was not there counts 0.
struct TBatchPlace {
    size_t File = 0;      // the file's index in the batch, from 0
    size_t Files = 0;     // the paths of the batch
    uint64_t Before = 0;  // the bytes of the files before it
    uint64_t Size = 0;    // its own bytes
    uint64_t Total = 0;   // the bytes of every file of the batch
};

// What a batch shows while it runs. Called on the user-interface thread.
class TBatchView {
public:
    virtual ~TBatchView() = default;
    // The file whose turn it is, and where the batch stands.
    virtual void ShowFile(const std::string& Path, const TBatchPlace& Place) = 0;
    // Its progress, 0..100.
    virtual void ShowPercent(int Percent) = 0;
};

// The progress of a batch's file in hand, as its view shows it: each change
// of the percentage (ProgressPercent), handed to the user-interface thread
// with at most one call waiting in its queue, which shows the latest. A
// percentage shows only once its file does, whichever of the two calls
// comes first. Each batch has its own.
class TBatchPercent final : public TCipherProgress {
public:
    // Tag marks the calls it queues: the batch's thread, whose end drops
    // those still waiting (see TThread).
    TBatchPercent(TBatchView& View, const void* Tag) : FView(View), FTag(Tag) {}
    TBatchPercent(const TBatchPercent&) = delete;
    TBatchPercent& operator=(const TBatchPercent&) = delete;

    // On the worker: the turn of the batch's file number File begins; what
    // was reached of the last one is not shown any more. The last file's
    // percentage stays to be shown when the batch ends.
    void Turn(uint32_t File);
    // On the worker, for the file in hand.
    void Reached(int64_t Position, int64_t Size) override;
    // On the user-interface thread, once the view shows file number File:
    // the percentage it has reached shows too.
    void FileShown(uint32_t File);

private:
    void ShowLatest();
    static constexpr uint32_t NoFile = ~uint32_t(0);

    TBatchView& FView;
    const void* const FTag;
    TPercentThrottle FThrottle;  // the worker's own
    // The file in hand and the percentage it last reached (-1: none yet),
    // in one word: the file number above, the percentage below.
    std::atomic<uint64_t> FLatest{uint64_t(NoFile) << 32 | uint32_t(-1)};
    uint32_t FTurn = NoFile;   // the worker's own
    uint32_t FShown = NoFile;  // the user-interface thread's: the file the view shows
    // Whether a call to show the latest waits in the queue already.
    std::atomic<bool> FQueued{false};
};

class deco final : public TThread {
public:
    // Made on the user-interface thread. Paths is the batch's copy of the
    // work list, FileKey its key (made from the logged-in password when the
    // batch starts). SafeList, View and CancelRequested (read before each
    // file) outlive the worker.
    // OnListChange is called on the user-interface thread after each change
    // the batch makes to SafeList.
    deco(std::vector<std::string> Paths, TStringList& SafeList, TBatchView& View, const uint8_t FileKey[16],
         const std::atomic<bool>& CancelRequested, std::function<void()> OnListChange = {});

    // What the batch left to report; read in the end handler.
    // The path that failed and ended the batch ("" when none did), and why.
    const std::string& FailedPath() const { return FFailedPath; }
    const std::string& FailureText() const { return FFailureText; }
    // Files put into the safe whose plain copy could not be deleted.
    const std::vector<std::string>& Undeleted() const { return FUndeleted; }
    // Encrypted files taken out that the safe did not list: their copies
    // were kept.
    const std::vector<std::string>& Kept() const { return FKept; }
    // Whether a file after the failed one, or after Cancel, was left alone.
    bool Stopped() const { return FStopped; }

    void RunBatch();
    void EncryptOne(const std::string& P);
    // Listed: whether the safe lists the plain path; the encrypted copy of
    // a file it does not list is kept.
    void DecryptOne(const std::string& P, bool Listed);

protected:
    void Execute() override { RunBatch(); }

private:
    // Work for the user-interface thread, run there in the order handed
    // over and never waited for (at once when the batch runs on that thread).
    static void HandOver(std::function<void()> Work);
    void DeleteInput(const std::string& P, bool PlainCopy);
    // The changes to the safe list, on the user-interface thread.
    void AddToSafe(const std::string& Plain);
    void RemoveFromSafe(const std::string& Plain);

    const std::vector<std::string> FPaths;
    TStringList& FSafeList;
    TBatchView& FView;
    TBatchPercent FPercent{FView, static_cast<const TThread*>(this)};
    // SafeList as this batch changes it, the worker's own: made when the
    // batch is, since only batches change the list and one runs at a time.
    TStringList FListed;
    const std::atomic<bool>& FCancelRequested;
    const std::function<void()> FOnListChange;
    uint8_t FFileKey[16] = {};
    std::string FFailedPath, FFailureText;
    std::vector<std::string> FUndeleted, FKept;
    bool FStopped = false;
};

// Why a file is not taken out: a file of its plain name exists ("%s").
inline constexpr char PlainInTheWayText[] =
    "\"%s\" exists already. Move or rename it first, then take the file out again.";

// The one message that tells the user how a batch ended: which file failed
// and why, that the files after it were left alone, the plain files that
// are still readable although they are in the safe, and the encrypted
// copies kept of files the safe did not list. "" when all went well
// (Cancel included).
std::string BatchReport(const deco& Batch);

}  // namespace dk
