#include "app/decoder.h"

#include <windows.h>

#include <cstring>
#include <functional>

#include "app/names.h"
#include "base/wipe.h"
#include "classlib/Application.h"
#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"
#include "crypto/aes.h"

namespace dk {

// ---- Names ---------------------------------------------------------------------

std::string_view ExtensionOf(std::string_view Path)
{
    const size_t Dot = Path.find_last_of('.');
    if (Dot == std::string_view::npos) return {};
    if (Path.find_first_of("\\:", Dot) != std::string_view::npos) return {};
    return Path.substr(Dot);
}

std::string StripExtension(std::string_view Path)
{
    return std::string(Path.substr(0, Path.size() - ExtensionOf(Path).size()));
}

bool IsTakenOut(std::string_view Path)
{
    constexpr std::string_view Wanted = ".dorvakess";
    const std::string_view Extension = ExtensionOf(Path);
    if (Extension.size() != Wanted.size()) return false;
    for (size_t i = 0; i < Wanted.size(); ++i) {
        char c = Extension[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != Wanted[i]) return false;
    }
    return true;
}

bool SamePath(std::string_view A, std::string_view B)
{
    const std::wstring WideA = WideText(A), WideB = WideText(B);
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, WideA.data(), int(WideA.size()), WideB.data(),
                          int(WideB.size())) == CSTR_EQUAL;
}

ptrdiff_t IndexOfPath(const TStringList& List, std::string_view Path)
{
    for (size_t i = 0; i < List.Count(); ++i)
        if (SamePath(List[i], Path)) return ptrdiff_t(i);
    return -1;
}

// ---- Progress --------------------------------------------------------------------

namespace {

constexpr uint64_t Latest(uint32_t File, int Percent) { return uint64_t(File) << 32 | uint32_t(Percent); }

}  // namespace

void TBatchPercent::Turn(uint32_t File)
{
    FTurn = File;
    FThrottle.Reset();
    FLatest.store(Latest(File, -1));
}

void TBatchPercent::Reached(int64_t Position, int64_t Size)
{
    const int Percent = FThrottle.Changed(Position, Size);
    if (Percent < 0) return;
    FLatest.store(Latest(FTurn, Percent));
    // One call waiting in the queue is enough: it shows the latest value.
    if (FQueued.exchange(true)) return;
    Application().Queue(
        [this] {
            FQueued.store(false);
            ShowLatest();
        },
        FTag);
}

void TBatchPercent::FileShown(uint32_t File)
{
    FShown = File;
    ShowLatest();
}

void TBatchPercent::ShowLatest()
{
    // Only the file the view shows: a percentage of the one before it is
    // stale, and one of a file not shown yet shows with that file.
    const uint64_t Value = FLatest.load();
    const int Percent = int(uint32_t(Value));
    if (uint32_t(Value >> 32) == FShown && Percent >= 0) FView.ShowPercent(Percent);
}

// ---- The worker ------------------------------------------------------------------

deco::deco(std::vector<std::string> Paths, TStringList& SafeList, TBatchView& View, const uint8_t FileKey[16],
           const std::atomic<bool>& CancelRequested, std::function<void()> OnListChange)
    : FPaths(std::move(Paths)), FSafeList(SafeList), FView(View), FListed(SafeList), FCancelRequested(CancelRequested),
      FOnListChange(std::move(OnListChange))
{
    std::memcpy(FFileKey, FileKey, sizeof FFileKey);
}

void deco::EncryptOne(const std::string& P)
{
    CipherFile(P, P + EncryptedExtension, FFileKey, 16, true, false, &FPercent);
    DeleteInput(P, true);
}

void deco::DecryptOne(const std::string& P, bool Listed)
{
    // Never over a file of the plain name: it may be a newer one. The file
    // layer refuses it (before anything is written, or at the rename when
    // one appeared meanwhile); only then is the name looked up again: under
    // Wine each look-up of a name that is not there searches its folder.
    const std::string Plain = StripExtension(P);
    try {
        CipherFile(P, Plain, FFileKey, 16, false, true, &FPercent);
    } catch (const EFCreateError&) {
        if (PathExists(Plain)) throw Exception(FormatText(PlainInTheWayText, {Plain}));
        throw;
    }
    // A file the safe does not list may be under another password, which
    // the format cannot always tell: its encrypted copy stays.
    if (Listed) DeleteInput(P, false);
    else FKept.push_back(P);
}

void deco::DeleteInput(const std::string& P, bool PlainCopy)
{
    // The output is complete: a failed deletion does not stop the batch,
    // but a plain copy left readable is reported.
    if (!DeleteFileAt(P) && PlainCopy) FUndeleted.push_back(P);
}

void deco::AddToSafe(const std::string& Plain)
{
    FSafeList.Add(Plain);
    if (FOnListChange) FOnListChange();
}

void deco::RemoveFromSafe(const std::string& Plain)
{
    const ptrdiff_t Index = IndexOfPath(FSafeList, Plain);
    if (Index < 0) return;
    FSafeList.Delete(size_t(Index));
    if (FOnListChange) FOnListChange();
}

namespace {

// The size of the file as it is now: 0 for one that is not there (its turn
// fails as it would have) and for anything that is not a file.
uint64_t SizeOf(const std::string& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data;
    try {
        if (!GetFileAttributesExW(SystemPath(Path).c_str(), GetFileExInfoStandard, &Data)) return 0;
    } catch (const std::exception&) {
        return 0;  // a name the system cannot be given fails in its turn
    }
    if (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return uint64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
}

}  // namespace

void deco::HandOver(std::function<void()> Work)
{
    if (Application().InMainThread()) return Work();
    Application().Queue(std::move(Work));
}

void deco::RunBatch()
{
    struct TEnd {
        deco& Batch;
        ~TEnd() { SecureWipe(Batch.FFileKey); }
    } End{*this};

    // One look at each file for the sizes that say how far the batch has
    // come, while nothing is written yet.
    std::vector<uint64_t> Sizes(FPaths.size());
    TBatchPlace Place{0, FPaths.size(), 0, 0, 0};
    for (size_t i = 0; i < FPaths.size(); ++i) Place.Total += Sizes[i] = SizeOf(FPaths[i]);

    // The worker never waits for the user-interface thread: a file's turn
    // hands over the last file's change to the safe list and what the view
    // shows, and goes on. Whether a file is listed it asks its own copy of
    // the list. The last file's change is handed over at the end, however
    // the batch ends.
    std::function<void()> ListChange;
    for (size_t i = 0; i < FPaths.size(); ++i) {
        const std::string& P = FPaths[i];
        if (FCancelRequested.load()) {
            FStopped = true;
            break;
        }
        Place.File = i;
        Place.Size = Sizes[i];
        const auto File = uint32_t(i);
        FPercent.Turn(File);
        HandOver([this, Change = std::move(ListChange), P, Place, File] {
            if (Change) Change();
            FView.ShowFile(P, Place);
            FPercent.FileShown(File);
        });
        ListChange = nullptr;
        try {
            // The list is changed by the file's path when the change runs:
            // whatever happened to the list meanwhile, the right row goes.
            if (IsTakenOut(P)) {
                const std::string Plain = StripExtension(P);
                const ptrdiff_t Index = IndexOfPath(FListed, Plain);
                DecryptOne(P, Index >= 0);
                if (Index >= 0) {
                    FListed.Delete(size_t(Index));
                    ListChange = [this, Plain] { RemoveFromSafe(Plain); };
                }
            } else {
                EncryptOne(P);
                FListed.Add(P);
                ListChange = [this, &P] { AddToSafe(P); };
            }
        } catch (const std::exception& e) {
            FFailedPath = P;
            FFailureText = e.what();
            FStopped = i + 1 < FPaths.size();
            break;
        }
        Place.Before += Place.Size;
    }
    if (ListChange) HandOver(std::move(ListChange));
}

std::string BatchReport(const deco& Batch)
{
    std::string Text;
    if (!Batch.FailedPath().empty()) {
        Text = FormatText("\"%s\" could not be processed: %s", {Batch.FailedPath(), Batch.FailureText()});
        if (Batch.Stopped()) Text += "\nThe files after it were left as they were.";
    }
    const auto List = [&Text](const char* Heading, const std::vector<std::string>& Paths) {
        if (Paths.empty()) return;
        if (!Text.empty()) Text += "\n\n";
        Text += Heading;
        for (const auto& P : Paths) Text += "\n" + P;
    };
    List("These files are in the safe, but their plain copies could not be deleted and can still be read:",
         Batch.Undeleted());
    List(
        "These files were taken out, but the safe did not list them, so their encrypted copies were kept: "
        "they may have been made under another password. Check that each plain file opens as it should, "
        "then delete its encrypted copy:",
        Batch.Kept());
    return Text;
}

}  // namespace dk
