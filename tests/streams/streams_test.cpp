/*
 * Runs TFileStream against real files in a temporary folder and TMemoryStream on its own. The file
 * tests share a ten-byte input in which the digit at each offset equals that offset, so the text
 * read shows where it came from. Streams that write stand in inner blocks: the end of the block
 * closes them before the path is looked at again. The checks cover positions, short reads, access
 * at an offset, error texts and, on Windows, sharing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace dk {
namespace {

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override { test::WriteBytes(Path, "0123456789"); }

    test::TTempFolder Temp{"streams"};
    // Must stay below Temp: members are initialised in the order of declaration, and this one
    // calls Temp.
    const std::string Path = Temp.PathOf("data.bin");
};

TEST_F(FileStreamTest, ReadsWritesAndPositionsIn64Bits)
{
    {
        TFileStream Out(Temp.PathOf("new.bin"), TFileMode::Create);
        Out.WriteFully("abcdef", 6);
        EXPECT_EQ(Out.Size(), 6);
        // Cut to 32 bits, 5 << 30 would become 1 << 30, and the next check would fail.
        Out.SetPosition(int64_t(5) << 30);  // past 4 GiB: a sparse hole, nothing written
        EXPECT_EQ(Out.Position(), int64_t(5) << 30);
    }
    TFileStream In(Path, TFileMode::OpenRead);
    EXPECT_EQ(In.Size(), 10);
    // The zeros matter: ten bytes are read into sixteen, and the eleventh ends the text for
    // EXPECT_STREQ.
    char Buffer[16] = {};
    EXPECT_EQ(In.ReadFully(Buffer, sizeof Buffer), 10u) << "a short read at the end";
    EXPECT_STREQ(Buffer, "0123456789");
    // The position is now 10, the end: a further read gives 0 and raises nothing.
    EXPECT_EQ(In.Read(Buffer, 4), 0u);
    In.SetPosition(3);
    EXPECT_EQ(In.Read(Buffer, 2), 2u);
    EXPECT_EQ(std::string(Buffer, 2), "34");
}

// At an offset: the reads and writes of the pipe's two threads. Past the
// end a read gives 0 (Windows reports the end as an error there), and an
// offset past 4 GiB is not cut to 32 bits.
TEST_F(FileStreamTest, ReadsAndWritesAtAnOffset)
{
    TFileStream In(Path, TFileMode::OpenRead);
    char Buffer[16] = {};
    EXPECT_EQ(In.ReadFullyAt(7, Buffer, sizeof Buffer), 3u);
    EXPECT_EQ(std::string(Buffer, 3), "789");
    EXPECT_EQ(In.ReadAt(10, Buffer, 4), 0u) << "at the end";
    EXPECT_EQ(In.ReadAt(100, Buffer, 4), 0u) << "past the end";
    EXPECT_EQ(In.ReadFullyAt(2, Buffer, 3), 3u);
    EXPECT_EQ(std::string(Buffer, 3), "234");

    const std::string Name = Temp.PathOf("new.bin");
    {
        TFileStream Out(Name, TFileMode::Create);
        Out.WriteFullyAt(4, "efgh", 4);  // a later chunk first
        Out.WriteFullyAt(0, "abcd", 4);
        // The size becomes this offset plus one. Cut to 32 bits, the offset would be 2, and the
        // "z" would spoil "abcdefgh" below.
        Out.WriteFullyAt((int64_t(4) << 30) + 2, "z", 1);
        EXPECT_EQ(Out.Size(), (int64_t(4) << 30) + 3);
        EXPECT_EQ(Out.ReadFullyAt(0, Buffer, 8), 8u);
        EXPECT_EQ(std::string(Buffer, 8), "abcdefgh");
        // Starts one byte before the "z", so it gets a zero from the hole, then the "z", then the
        // end.
        EXPECT_EQ(Out.ReadFullyAt((int64_t(4) << 30) + 1, Buffer, 8), 2u);
        EXPECT_EQ(std::string(Buffer, 2), std::string("\0z", 2)) << "the offset was cut to 32 bits";
    }
}

TEST_F(FileStreamTest, CreateTruncatesAnExistingFile)
{
    {
        // Nothing is written, so the size of 0 comes from Create alone.
        TFileStream Out(Path, TFileMode::Create);
    }
    EXPECT_EQ(std::filesystem::file_size(Path), 0u);
}

TEST_F(FileStreamTest, FailuresNameThePathAndTheReason)
{
    const std::string Missing = Temp.PathOf("missing.bin");
    try {
        TFileStream In(Missing, TFileMode::OpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        const std::string Prefix = "Cannot open file \"" + Missing + "\". ";
        // rfind from position 0 can match only at the start, so 0 means that the message begins
        // with Prefix.
        EXPECT_EQ(std::string(e.what()).rfind(Prefix, 0), 0u) << e.what();
        EXPECT_GT(std::string(e.what()).size(), Prefix.size()) << "the system's reason follows";
    }
    EXPECT_THROW(TFileStream(Temp.Path(), TFileMode::OpenRead), EFOpenError) << "a folder is no file";
    EXPECT_THROW(TFileStream(Temp.PathOf("no/x"), TFileMode::Create), EFCreateError);
}

TEST(MemoryStream, GrowsAtThePositionAndReadsBack)
{
    TMemoryStream s;
    s.WriteFully("hello", 5);
    // Position 3 is inside "hello": "p!" overwrites "lo" and gives "help!", then "?" at position 5
    // makes the size 6.
    s.SetPosition(3);
    s.WriteFully("p!", 2);
    s.WriteFully("?", 1);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(0);
    char b[8] = {};
    EXPECT_EQ(s.ReadFully(b, 8), 6u);
    EXPECT_STREQ(b, "help!?");
}

#ifdef _WIN32
// An input being read may be read by others but not written; an output
// being created is shared with nobody.
TEST_F(FileStreamTest, SharingOfInputAndOutput)
{
    auto OpenOther = [](const std::string& p, DWORD Access) {
        // The probe itself shares reading and writing, so a refusal comes from how the stream
        // opened the file.
        HANDLE h = CreateFileW(test::FsPath(p).c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        const bool Ok = h != INVALID_HANDLE_VALUE;
        if (Ok) CloseHandle(h);
        return Ok;
    };
    {
        TFileStream In(Path, TFileMode::OpenRead);
        EXPECT_TRUE(OpenOther(Path, GENERIC_READ));
        EXPECT_FALSE(OpenOther(Path, GENERIC_WRITE));
    }
    const std::string Out = Temp.PathOf("out.bin");
    {
        TFileStream Created(Out, TFileMode::Create);
        EXPECT_FALSE(OpenOther(Out, GENERIC_READ));
    }
    EXPECT_TRUE(OpenOther(Out, GENERIC_READ)) << "closed again";
    {
        TFileStream In(Path, TFileMode::OpenRead);
        EXPECT_THROW(TFileStream(Path, TFileMode::Create), EFCreateError) << "an input cannot be its own output";
    }
}
#endif

}  // namespace
}  // namespace dk
