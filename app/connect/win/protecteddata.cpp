/*
 * Encrypts and decrypts strings for the current Windows user through crypt32.dll, loaded on the
 * first non-empty request. Protecting answers an empty string on failure; unprotecting answers
 * false and leaves its output alone. The setting reader turns that false into the stored text
 * itself.
 */
#include "app/connect/win/protecteddata.h"

#include <windows.h>
#include <wincrypt.h>

#include "qaw/platform/systemdll.h"

namespace {

struct Crypt32 : SystemDll {
    Crypt32() : SystemDll(L"crypt32.dll") {}
    SYSTEM_FUNCTION(CryptProtectData);
    SYSTEM_FUNCTION(CryptUnprotectData);
};

Crypt32 const* crypt32()
{
    static Crypt32 dll;
    return dll.loaded() ? &dll : nullptr;
}

}  // namespace

string protectSetting(string const& plain)
{
    if (plain.empty())
        return string();
    DATA_BLOB in = {DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.c_str()))};
    DATA_BLOB out = {};
    Crypt32 const* crypt = crypt32();
    // With UI forbidden the call fails instead of showing a prompt.
    if (!crypt ||
        !crypt->CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return string();
    string stored(reinterpret_cast<char const*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return stored;
}

bool unprotectData(string const& stored, string& plain)
{
    if (stored.empty())
        return false;
    DATA_BLOB in = {DWORD(stored.size()), reinterpret_cast<BYTE*>(const_cast<char*>(stored.c_str()))};
    DATA_BLOB out = {};
    Crypt32 const* crypt = crypt32();
    if (!crypt ||
        !crypt->CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain = string(reinterpret_cast<char const*>(out.pbData), out.cbData);
    // The system's buffer holds the plain text, so it is wiped before it goes back to the heap,
    // where the bytes could otherwise linger.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

string unprotectSetting(string const& stored)
{
    string plain;
    return unprotectData(stored, plain) ? plain : stored;
}
