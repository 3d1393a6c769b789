/*
 * Turns password bytes into a digest and keeps that digest beside its protected text. Choose and
 * Unprotect both end in Keep, which replaces the two as a pair, while Accepts only compares
 * digests.
 */
#include "app/passwordrecord.h"

#include "base/wipe.h"
#include "crypto/CryptoAPI.h"
#include "crypto/base64text.h"
#include "crypto/keydigest.h"

namespace dk {

namespace {

std::string DigestOf(const std::string& PasswordBytes)
{
    std::string Digest;
    DigestText(DigestMD5, PasswordBytes, Digest);
    return Digest;
}

}  // namespace

void TPasswordRecord::Choose(const std::string& PasswordBytes, const uint8_t Key[16])
{
    Keep(DigestOf(PasswordBytes), Key);
}

void TPasswordRecord::Unprotect(const uint8_t Key[16])
{
    std::string Digest;
    try {
        CipherString(FStored, Key, 16, false, Digest);
    } catch (...) {
        // Keep takes the digest by value, so it works on a copy of FStored and can overwrite the
        // member.
        Keep(FStored, Key);
        throw;
    }
    Keep(std::move(Digest), Key);
}

bool TPasswordRecord::Accepts(const std::string& PasswordBytes) const
{
    return !FDigest.empty() && DigestOf(PasswordBytes) == FDigest;
}

void TPasswordRecord::Keep(std::string Digest, const uint8_t Key[16])
{
    // Ciphering comes before either member changes, so a raise here leaves the record as it was.
    std::string Stored;
    if (!Digest.empty()) CipherString(Digest, Key, 16, true, Stored);
    FDigest = std::move(Digest);
    FStored = std::move(Stored);
}

void PasswordFileKey(const std::string& PasswordBytes, uint8_t Key[16]) { KeyFromText(Key, 16, PasswordBytes); }

}  // namespace dk
