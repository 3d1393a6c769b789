// Clearing of keys, passwords and plain text once they are no longer needed,
// in a way that the optimiser cannot drop.
#pragma once

#include <cstddef>
#include <string>

namespace dk {

inline void SecureWipe(void* Data, size_t Size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(Data);
    while (Size--) *p++ = 0;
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
