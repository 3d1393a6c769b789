// Plain text must not be left behind in freed memory. This program replaces
// the global operator new and delete: every block freed while a check is on
// is looked through for a marker that only the plain text holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace {

constexpr char Marker[] = "plain:7f3a9c1e5b";
constexpr size_t MarkerLength = sizeof Marker - 1;
// Each block starts with its size, so that delete knows what to look through.
constexpr size_t Header = 16;

std::atomic<bool> Watching{false};
std::atomic<int> FreedWithMarker{0};

void Inspect(const char* Block, size_t Size)
{
    if (Watching.load(std::memory_order_relaxed) &&
        std::search(Block, Block + Size, Marker, Marker + MarkerLength) != Block + Size)
        ++FreedWithMarker;
}

}  // namespace

void* operator new(size_t Size)
{
    auto* p = static_cast<char*>(std::malloc(Size + Header));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, &Size, sizeof Size);
    return p + Header;
}

void operator delete(void* Block) noexcept
{
    if (!Block) return;
    char* p = static_cast<char*>(Block) - Header;
    size_t Size;
    std::memcpy(&Size, p, sizeof Size);
    Inspect(p + Header, Size);
    std::free(p);
}

void* operator new[](size_t Size) { return operator new(Size); }
void operator delete[](void* Block) noexcept { operator delete(Block); }
void operator delete(void* Block, size_t) noexcept { operator delete(Block); }
void operator delete[](void* Block, size_t) noexcept { operator delete(Block); }

namespace dk {
namespace {

std::string PlainText(size_t Copies)
{
    std::string Text;
    for (size_t i = 0; i < Copies; ++i) Text += Marker;
    return Text;
}

// Both directions, with texts that fit the buffers at once and ones that
// make them grow, and a result that held plain text before.
TEST(CipherStringWipe, NoFreedMemoryHoldsThePlainText)
{
    uint8_t Key[16];
    KeyFromText(Key, 16, "581730264917385026491738");
    struct Case {
        const char* What;
        size_t Copies;
        bool Encrypt;
        bool ResultHeldPlainText;
    };
    const Case Cases[] = {
        {"short text, encrypt", 1, true, false},   {"short text, decrypt", 1, false, false},
        {"long text, encrypt", 500, true, false},  {"long text, decrypt", 500, false, false},
        {"result held plain text", 1, true, true},
    };
    for (const Case& c : Cases) {
        const std::string Plain = PlainText(c.Copies);
        std::string Protected;
        CipherString(Plain, Key, 16, true, Protected);
        const std::string& Input = c.Encrypt ? Plain : Protected;
        std::string Result = c.ResultHeldPlainText ? Plain : std::string();

        FreedWithMarker = 0;
        Watching = true;
        CipherString(Input, Key, 16, c.Encrypt, Result);
        Watching = false;

        EXPECT_EQ(FreedWithMarker.load(), 0) << c.What;
        EXPECT_EQ(Result, c.Encrypt ? Protected : Plain) << c.What;
    }
}

// The check itself: a block freed with the marker in it is seen.
TEST(CipherStringWipe, TheCheckSeesPlainTextInFreedMemory)
{
    auto* Text = new std::string(PlainText(3));
    FreedWithMarker = 0;
    Watching = true;
    delete Text;
    Watching = false;
    EXPECT_EQ(FreedWithMarker.load(), 1);
}

}  // namespace
}  // namespace dk
