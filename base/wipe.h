// Clearing of keys, passwords and plain text once they are no longer needed,
// in a way that the optimiser cannot drop.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace dk {

inline void SecureWipe(void* Data, size_t Size)
{
    std::memset(Data, 0, Size);
    // The buffer is about to die: tell the compiler its contents are still
    // looked at, so that the clearing above is not dropped as a dead store.
    __asm__ __volatile__("" : : "r"(Data) : "memory");
}

template <typename T>
void SecureWipe(T& Value)
{
    SecureWipe(&Value, sizeof Value);
}

inline void SecureWipe(std::string& Text)
{
    SecureWipe(Text.data(), Text.size());
    Text.clear();
}

// Wipes an object when the scope ends, however it ends.
template <typename T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& Value) : FValue(Value) {}
    ~WipeOnExit() { SecureWipe(FValue); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& FValue;
};

}  // namespace dk
