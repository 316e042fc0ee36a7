#pragma once
// Secret<T>: a value that is overwritten with zeros when it goes out of
// scope. The one way this program holds a secret temporary: key bytes,
// digests of passwords, field elements of a private scalar, and the strings
// and vectors that carry them.
//
//   Secret<unsigned char[16]> key;        // fixed size, no heap
//   Secret<vector<unsigned char>> plain(n);  // n zero bytes, wiped later
//
// A vector or string is wiped over its contents when the holder dies; one
// that grew after it was filled may have left copies in freed memory, so
// size it before filling it.

#include <type_traits>
#include <utility>

#include "core/string.h"
#include "core/vector.h"
#include "crypto/util.h"

inline void wipeSecret(string& s)
{
    if (s.size())
        secureWipe(s.data(), s.size());
}
template <typename E> void wipeSecret(vector<E>& v)
{
    static_assert(std::is_trivially_copyable_v<E>, "vector of plain values");
    if (v.size())
        secureWipe(v.data(), v.size() * sizeof(E));
}
// Arrays of values that are no plain bytes (residues, points), item by item.
template <typename E, size_t N>
requires(!std::is_trivially_copyable_v<E>) void wipeSecret(E (&items)[N]);
template <typename T> void wipeSecret(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "a plain value, string or vector");
    secureWipe(&value, sizeof value);
}

template <typename E, size_t N>
requires(!std::is_trivially_copyable_v<E>) void wipeSecret(E (&items)[N])
{
    for (E& item : items)
        wipeSecret(item);
}

template <typename T> class Secret {
public:
    Secret() : value() {}
    template <typename... Args> explicit Secret(Args&&... args) : value(std::forward<Args>(args)...) {}
    ~Secret() { wipeSecret(value); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    T& operator*() { return value; }
    const T& operator*() const { return value; }
    T* operator->() { return &value; }
    const T* operator->() const { return &value; }

    T value;
};
