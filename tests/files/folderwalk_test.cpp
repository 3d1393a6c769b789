// The walk through a folder: every regular file under it, depth first and in
// name order, with its size; links and junctions neither listed nor entered,
// so that nothing outside the folder is reached and no loop is run.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "classlib/Exceptions.h"
#include "classlib/Files.h"

namespace dk {
namespace {

using namespace dk::test;
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char Separator = '\\';
#else
constexpr char Separator = '/';
#endif

// "a/b" with the system's separator.
std::string Native(std::string Path)
{
    for (char& c : Path)
        if (c == '/') c = Separator;
    return Path;
}

// A tree to make inside the test's folder, one entry a line: "name/" a
// folder, "name=bytes" a file, "name->target" a link (the target taken from
// the link's own folder). The walk goes through "walk".
struct TTree {
    const char* What;
    std::vector<std::string> Made;
    // What the walk finds, below "walk/", in order; each file's size is the
    // length of what was written into it.
    std::vector<std::string> Found;
    bool Links = false;
};

std::vector<TTree> Trees()
{
    const std::string Long(90, 'l');
    return {
        {"depth first, each folder in name order whatever the case",
         {"walk/b.txt=bb", "walk/A.txt=a", "walk/a2.txt=22", "walk/B/x.txt=x", "walk/c/z.txt=zz", "walk/c/a/y="},
         {"A.txt", "a2.txt", "B/x.txt", "b.txt", "c/a/y", "c/z.txt"}},
        {"empty folders give nothing", {"walk/e/", "walk/e/f/", "walk/g.txt=g"}, {"g.txt"}},
        {"an empty folder", {"walk/"}, {}},
        {"names outside ASCII",
         {"walk/\u65e5\u672c/x.txt=x", "walk/\u03a9mega.txt=12345"},
         {"\u03a9mega.txt", "\u65e5\u672c/x.txt"}},
        {"a folder past 260 characters",
         {"walk/" + Long + "1/" + Long + "2/" + Long + "3/x.txt=abc", "walk/y=1"},
         {Long + "1/" + Long + "2/" + Long + "3/x.txt", "y"}},
        {"links and junctions are neither listed nor entered",
         {"walk/real/x=1", "outside/secret=22", "walk/loop->.", "walk/out->../outside", "walk/file->real/x",
          "walk/secret->../outside/secret", "walk/real/up->.."},
         {"real/x"},
         true},
    };
}

// Makes the tree in Temp and gives each found file's size; false when this
// system cannot make the tree's links.
bool Make(const TTempFolder& Temp, const TTree& Tree, std::vector<uint64_t>& Sizes)
{
    std::map<std::string, uint64_t> Written;
    for (const std::string& Line : Tree.Made) {
        const size_t Arrow = Line.find("->"), Equals = Line.find('=');
        if (Arrow != std::string::npos) {
            const fs::path Link = FsPath(Temp.PathOf(Native(Line.substr(0, Arrow))));
            const fs::path Target = FsPath(Native(Line.substr(Arrow + 2)));
            std::error_code Error;
            if (fs::is_directory(Link.parent_path() / Target)) fs::create_directory_symlink(Target, Link, Error);
            else fs::create_symlink(Target, Link, Error);
            // Wine says that it made a link, and makes none.
            if (Error || !fs::is_symlink(fs::symlink_status(Link))) return false;
        } else if (Equals != std::string::npos) {
            const std::string Name = Line.substr(0, Equals), Bytes = Line.substr(Equals + 1);
            fs::create_directories(FsPath(Temp.PathOf(Native(ExtractFilePath(Name)))));
            WriteBytes(Temp.PathOf(Native(Name)), Bytes);
            Written[Name.substr(5)] = Bytes.size();
        } else {
            fs::create_directories(FsPath(Temp.PathOf(Native(Line))));
        }
    }
    for (const std::string& Name : Tree.Found) Sizes.push_back(Written.at(Name));
    return true;
}

TEST(FolderWalk, FindsEveryRegularFileDepthFirstInNameOrder)
{
    for (const TTree& Tree : Trees()) {
        SCOPED_TRACE(Tree.What);
        TTempFolder Temp{"walk"};
        std::vector<uint64_t> Sizes;
        if (!Make(Temp, Tree, Sizes)) {
            ASSERT_TRUE(Tree.Links);
            std::cout << "[ SKIPPED  ] " << Tree.What << ": this system makes no links\n";
            continue;
        }
        // The folder as given, with or without its separator at the end.
        for (const std::string& Folder : {Temp.PathOf("walk"), Temp.PathOf("walk") + Separator}) {
            std::vector<std::string> Paths;
            std::vector<uint64_t> Found;
            for (const TFoundFile& File : FilesUnder(Folder)) {
                Paths.push_back(File.Path);
                Found.push_back(File.Size);
            }
            std::vector<std::string> Wanted;
            for (const std::string& Name : Tree.Found) Wanted.push_back(Temp.PathOf("walk") + Separator + Native(Name));
            EXPECT_EQ(Paths, Wanted) << Folder;
            EXPECT_EQ(Found, Sizes) << Folder;
        }
    }
}

TEST(FolderWalk, AFolderThatCannotBeListedIsNamed)
{
    TTempFolder Temp{"walk"};
    WriteBytes(Temp.PathOf("file"), "x");
    for (const std::string& Folder : {Temp.PathOf("missing"), Temp.PathOf("file")}) {
        SCOPED_TRACE(Folder);
        try {
            FilesUnder(Folder);
            ADD_FAILURE() << "no error";
        } catch (const EFOpenError& Error) {
            EXPECT_NE(Error.Message().find(Folder), std::string::npos) << Error.Message();
        }
    }
}

}  // namespace
}  // namespace dk
