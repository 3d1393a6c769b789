// Replays files through a fuzz target, as the test suite does with each
// target's corpus: every file named, and every file of every folder named.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int Count, char** Args)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> Files;
    for (int i = 1; i < Count; ++i) {
        if (fs::is_directory(Args[i])) {
            for (const auto& Entry : fs::directory_iterator(Args[i]))
                if (Entry.is_regular_file()) Files.push_back(Entry.path());
        } else {
            Files.push_back(Args[i]);
        }
    }
    for (const auto& File : Files) {
        std::ifstream In(File, std::ios::binary);
        const std::string Bytes((std::istreambuf_iterator<char>(In)), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs replayed\n", Files.size());
    return Files.empty() ? 1 : 0;
}
