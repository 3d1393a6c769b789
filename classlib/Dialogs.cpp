/*
 * Runs the system's file-open and folder-picking dialogs and turns what they return into full
 * paths in UTF-8. Both Execute methods empty their list first, so a cancelled or failed run leaves
 * no paths from the run before. The file dialog answers in one flat wide buffer, which is cut at
 * its double NUL, converted and split by ParseOpenFileNames. The folder dialog is a COM object
 * that gives one item per folder, so COM must be initialised on the calling thread.
 */
#include "classlib/Dialogs.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <algorithm>

#include "classlib/Encoding.h"
#include "classlib/Exceptions.h"
#include "classlib/Handles.h"

namespace dk {

std::vector<std::string> ParseOpenFileNames(std::string_view Buffer)
{
    std::vector<std::string> Parts;
    size_t Pos = 0;
    while (Pos < Buffer.size()) {
        // Without a closing NUL, find gives npos and min turns it into the buffer's size, so a
        // last name that is cut short of its NUL is still taken.
        const size_t End = std::min(Buffer.find('\0', Pos), Buffer.size());
        if (End == Pos) break;  // the empty string that ends the list
        Parts.emplace_back(Buffer.substr(Pos, End - Pos));
        Pos = End + 1;
    }
    if (Parts.size() <= 1) return Parts;
    // A folder, then names in it. The folder is a drive root ("C:\") or not.
    std::string Folder = Parts.front();
    // Folder has at least one character here, because the loop above stops at an empty string
    // instead of storing it; back() relies on that.
    if (Folder.back() != '\\' && Folder.back() != '/') Folder += '\\';
    std::vector<std::string> Paths;
    for (size_t i = 1; i < Parts.size(); ++i) Paths.push_back(Folder + Parts[i]);
    return Paths;
}

std::string FilterToDialog(std::string_view Filter)
{
    std::string Result(Filter);
    for (char& c : Result)
        if (c == '|') c = '\0';
    // One NUL ends the last pattern and the other ends the list.
    Result.append(2, '\0');
    return Result;
}

bool TOpenDialog::Execute(HWND Owner)
{
    FFiles.clear();
    std::wstring Buffer(size_t(1) << 18, L'\0');  // room for a few thousand names
    const std::wstring DialogFilter = WideText(FilterToDialog(Filter));
    const std::wstring DialogTitle = WideText(Title), Folder = WideText(InitialDir);
    OPENFILENAMEW Dialog{};
    Dialog.lStructSize = sizeof Dialog;
    Dialog.hwndOwner = Owner;
    Dialog.lpstrFilter = DialogFilter.c_str();
    Dialog.nFilterIndex = 1;
    Dialog.lpstrFile = Buffer.data();
    // The dialog is told of two characters fewer than there are, so the last two stay zero and the
    // search for a double NUL below finds an end even in a full buffer.
    Dialog.nMaxFile = DWORD(Buffer.size() - 2);
    Dialog.lpstrTitle = DialogTitle.empty() ? nullptr : DialogTitle.c_str();
    Dialog.lpstrInitialDir = Folder.empty() ? nullptr : Folder.c_str();
    Dialog.Flags = Options | OFN_EXPLORER;
    if (!GetOpenFileNameW(&Dialog)) {
        if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) throw EInvalidOperation("Too many files selected");
        return false;
    }
    // The names end at the first empty one; only that much is converted.
    size_t End = Buffer.find(std::wstring_view(L"\0\0", 2));
    if (End == std::wstring::npos) End = Buffer.size();
    FFiles = ParseOpenFileNames(Utf8Text(std::wstring_view(Buffer).substr(0, End)));
    return true;
}

bool TFolderDialog::Execute(HWND Owner)
{
    FFolders.clear();
    TComPtr<IFileOpenDialog> Dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                Dialog.PutVoid())))
        throw EInvalidOperation("The system's folder dialog is not available");
    FILEOPENDIALOGOPTIONS Options = 0;
    Dialog->GetOptions(&Options);
    // The flags are added to those the dialog already has, which keeps its defaults.
    Dialog->SetOptions(Options | FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_FORCESHOWHIDDEN);
    if (!Title.empty()) Dialog->SetTitle(WideText(Title).c_str());
    if (FAILED(Dialog->Show(Owner))) return false;  // cancelled, or the system refused
    TComPtr<IShellItemArray> Chosen;
    if (FAILED(Dialog->GetResults(Chosen.Put()))) return false;
    DWORD Count = 0;
    Chosen->GetCount(&Count);
    for (DWORD i = 0; i < Count; ++i) {
        TComPtr<IShellItem> Item;
        TCoTaskMemory<wchar_t*> Path;
        // An item without a file system path is skipped and the others are kept; if none remains,
        // the result is false, as after a cancel.
        if (FAILED(Chosen->GetItemAt(i, Item.Put())) || FAILED(Item->GetDisplayName(SIGDN_FILESYSPATH, Path.Put())))
            continue;
        FFolders.push_back(Utf8Text(Path.Get()));
    }
    return !FFolders.empty();
}

}  // namespace dk
