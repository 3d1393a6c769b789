// Folders named for a batch, wherever they were named (the command line, a
// hand-over, a drop, the open dialog, the Explorer entry). A folder stands
// for the files under it, found depth first and in name order without
// following links: it goes into the safe file by file, leaving alone the
// encrypted copies in it; one that holds nothing but encrypted copies is
// taken out instead. The user agrees first, told how many files and how
// many bytes. The folders that hold the system, the program or its safe
// list, and whole drives, are never taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dk {

// The places that a folder named for a batch may not be, hold or lie in.
struct TProtectedPlaces {
    std::string Windows;  // the Windows folder
    std::string Program;  // the program's own folder
    std::string Root;     // the folder of files.dat, the settings' `root`
};
// This system's, as the system finally names them.
TProtectedPlaces ProtectedPlaces();

// Why a folder is not taken, as the message that says so; "" when it may
// be. A drive's root is refused, and so is a folder that is, holds or lies
// in one of the places.
std::string FolderRefusal(const std::string& Folder, const TProtectedPlaces& Places);

// The folders of one direction in a request, and what they give.
struct TFolderTotals {
    std::vector<std::string> Folders;  // as named
    uint64_t Files = 0;
    uint64_t Bytes = 0;
};

// A request whose folders were replaced by their files.
struct TFolderRequest {
    // The paths of the batch: each folder's files in the folder's place,
    // every other path as it was.
    std::vector<std::string> Paths;
    TFolderTotals PutIn, TakenOut;
    bool HasFolders() const { return !PutIn.Folders.empty() || !TakenOut.Folders.empty(); }
};

// Replaces each folder among Paths by its files. Raises Exception with the
// message to show, and nothing to do, when a folder is refused or cannot be
// read, or when the request comes to no file at all.
TFolderRequest ExpandFolders(const std::vector<std::string>& Paths, const TProtectedPlaces& Places);

// The question the user answers before the files of the folders go: "Put
// 1,234 files (3.4 GB) in 'Documents' into the safe?", and for folders of
// encrypted copies "Take 12 files (5.0 MB) in 'Old' out of the safe?".
std::string ConfirmText(const TFolderRequest& Request);


}  // namespace dk
