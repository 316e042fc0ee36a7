#pragma once
// vector<T>: a growable array of two pointers. The heap block itself tells the
// capacity, so there is no capacity field. Elements are moved only as raw
// bytes (realloc, memmove), so every element type must stay valid when its
// bytes move: plain values, string, Reference<T>, vectors and records of these.
// Only push_back grows geometrically; every other insertion grows exactly,
// rounded up to 8 bytes, and nothing ever shrinks a block.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

// Usable size of a heap block as the allocator reports it; 0 for null.
size_t blockSize(const void* p);
// p + blockSize(p); null for null.
void* blockEnd(const void* p);

class vector_base {
public:
    vector_base() noexcept : first(nullptr), last(nullptr) {}
    ~vector_base();
    vector_base(const vector_base&) = delete;
    vector_base& operator=(const vector_base&) = delete;

    void swap(vector_base& other) noexcept
    {
        char* f = first;
        char* l = last;
        first = other.first;
        last = other.last;
        other.first = f;
        other.last = l;
    }
    // Makes the block hold at least bytes (rounded up to 8); the end keeps its
    // offset. Out of memory ends the process through abort.
    void reserve_raw(size_t bytes, size_t elementSize);
    // Room for n elements at pos: the tail moves up, the end advances; the
    // gap (at its address after any reallocation) is returned for the caller
    // to construct into.
    char* insert_raw(char* pos, size_t n, size_t elementSize);
    // Pulls the tail from to down to from; the caller destroyed [from, to).
    void erase_raw(char* from, char* to);

protected:
    char* first;
    char* last;
};

template <class T> class vector : public vector_base {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    vector() noexcept {}
    vector(const vector& other) : vector_base() { insert(begin(), other.begin(), other.end()); }
    vector(vector&& other) noexcept : vector_base() { swap(other); }
    template <class It>
    requires(!std::is_integral_v<It>) vector(It from, It to) : vector_base() { insert(begin(), from, to); }
    vector(std::initializer_list<T> items) : vector_base() { insert(begin(), items.begin(), items.end()); }
    explicit vector(size_t n) : vector_base()
    {
        T* gap = reinterpret_cast<T*>(insert_raw(first, n, sizeof(T)));
        for (size_t i = 0; i < n; ++i)
            new (gap + i) T();
    }
    vector(size_t n, const T& value) : vector_base() { insert(begin(), n, value); }
    ~vector() { destroy(begin(), end()); }

    vector& operator=(const vector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            vector gone(static_cast<vector&&>(other));
            swap(gone);
        }
        return *this;
    }

    size_t size() const { return size_t(last - first) / sizeof(T); }
    size_t capacity() const { return blockSize(first) / sizeof(T); }
    bool empty() const { return first == last; }
    T* begin() { return reinterpret_cast<T*>(first); }
    T* end() { return reinterpret_cast<T*>(last); }
    const T* begin() const { return reinterpret_cast<const T*>(first); }
    const T* end() const { return reinterpret_cast<const T*>(last); }
    T* data() { return begin(); }
    const T* data() const { return begin(); }
    // Unchecked: the caller keeps i below size().
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }
    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return end()[-1]; }
    const T& back() const { return end()[-1]; }

    // Exact growth to n elements (rounded up to 8 bytes).
    void reserve(size_t n) { reserve_raw(n * sizeof(T), sizeof(T)); }
    // Room for n elements, grown as push_back grows (to twice the size at
    // least), for a vector that grows a batch at a time: exact growth would
    // copy every element before each batch.
    void reserveGrowing(size_t n)
    {
        if (n > capacity())
            reserve(n > 2 * size() ? n : 2 * size());
    }

    void push_back(const T& value)
    {
        if (size() == capacity()) {
            if (inside(&value)) {
                T copy(value);
                grow();
                new (end()) T(static_cast<T&&>(copy));
                last += sizeof(T);
                return;
            }
            grow();
        }
        new (end()) T(value);
        last += sizeof(T);
    }
    void push_back(T&& value)
    {
        if (size() == capacity()) {
            if (inside(&value)) {
                T moved(static_cast<T&&>(value));
                grow();
                new (end()) T(static_cast<T&&>(moved));
                last += sizeof(T);
                return;
            }
            grow();
        }
        new (end()) T(static_cast<T&&>(value));
        last += sizeof(T);
    }
    template <class... A> T& emplace_back(A&&... args)
    {
        T item(static_cast<A&&>(args)...);
        push_back(static_cast<T&&>(item));
        return back();
    }
    void pop_back() { erase(end() - 1); }

    T* insert(T* pos, const T& value) { return insert(pos, size_t(1), value); }
    T* insert(T* pos, T&& value)
    {
        if (inside(&value)) {
            T moved(static_cast<T&&>(value));
            return insert(pos, static_cast<T&&>(moved));
        }
        T* gap = reinterpret_cast<T*>(insert_raw(reinterpret_cast<char*>(pos), 1, sizeof(T)));
        new (gap) T(static_cast<T&&>(value));
        return gap;
    }
    T* insert(T* pos, size_t n, const T& value)
    {
        if (n == 0)
            return pos;
        if (inside(&value)) {
            T copy(value);
            return insert(pos, n, copy);
        }
        T* gap = reinterpret_cast<T*>(insert_raw(reinterpret_cast<char*>(pos), n, sizeof(T)));
        for (size_t i = 0; i < n; ++i)
            new (gap + i) T(value);
        return gap;
    }
    template <class It>
    requires(!std::is_integral_v<It>) T* insert(T* pos, It from, It to)
    {
        size_t n = 0;
        for (It i = from; i != to; ++i)
            ++n;
        if (n == 0)
            return pos;
        if constexpr (std::is_pointer_v<It> &&
            std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, T>) {
            // A range out of this vector's own block would move under us.
            if (inside(&*from)) {
                vector copy(from, to);
                return insert(pos, copy.begin(), copy.end());
            }
        }
        T* gap = reinterpret_cast<T*>(insert_raw(reinterpret_cast<char*>(pos), n, sizeof(T)));
        for (T* p = gap; from != to; ++from, ++p)
            new (p) T(*from);
        return gap;
    }

    T* erase(T* pos) { return erase(pos, pos + 1); }
    T* erase(T* from, T* to)
    {
        if (from == to)
            return from;
        destroy(from, to);
        erase_raw(reinterpret_cast<char*>(from), reinterpret_cast<char*>(to));
        return from;
    }
    void clear() { erase(begin(), end()); }

    template <class It>
    requires(!std::is_integral_v<It>) void assign(It from, It to)
    {
        if constexpr (std::is_pointer_v<It> &&
            std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, T>) {
            if (from != to && inside(&*from)) {
                vector copy(from, to);
                swap(copy);
                return;
            }
        }
        clear();
        insert(begin(), from, to);
    }
    void assign(size_t n, const T& value)
    {
        T copy(value);
        clear();
        insert(begin(), n, copy);
    }

    void resize(size_t n)
    {
        size_t s = size();
        if (n < s) {
            erase(begin() + n, end());
        } else if (n > s) {
            T* gap = reinterpret_cast<T*>(insert_raw(last, n - s, sizeof(T)));
            for (size_t i = 0; i < n - s; ++i)
                new (gap + i) T();
        }
    }
    void resize(size_t n, const T& value)
    {
        size_t s = size();
        if (n < s)
            erase(begin() + n, end());
        else if (n > s)
            insert(end(), n - s, value);
    }

    void swap(vector& other) noexcept { vector_base::swap(other); }

private:
    bool inside(const T* p) const
    {
        return reinterpret_cast<const char*>(p) >= first && reinterpret_cast<const char*>(p) < last;
    }
    void grow()
    {
        size_t s = size();
        reserve_raw((s ? 2 * s : 1) * sizeof(T), sizeof(T));
    }
    static void destroy(T* from, T* to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (; from != to; ++from)
                from->~T();
        }
    }
};

// The byte vector: the same two pointers, with allocation helpers of its own.
template <> class vector<unsigned char> : public vector_base {
public:
    typedef unsigned char value_type;
    typedef unsigned char* iterator;
    typedef const unsigned char* const_iterator;
    typedef size_t size_type;

    vector() noexcept {}
    vector(size_t n, unsigned char byte);
    explicit vector(size_t n);  // n zero bytes
    vector(const vector& other);
    vector(vector&& other) noexcept : vector_base() { swap(other); }
    vector(const unsigned char* from, const unsigned char* to);
    vector(const char* from, const char* to)
        : vector(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<const unsigned char*>(to))
    {
    }
    vector(std::initializer_list<unsigned char> items) : vector(items.begin(), items.end()) {}
    vector(const vector& other, size_t pos, size_t n);  // n clipped to the end
    ~vector() {}

    vector& operator=(const vector& other);
    vector& operator=(vector&& other) noexcept
    {
        if (this != &other) {
            vector gone(static_cast<vector&&>(other));
            swap(gone);
        }
        return *this;
    }

    // n = 0: no block; otherwise an empty vector on a block of n rounded up to 8.
    void alloc_int(size_t n);
    // As vector_base::reserve_raw for bytes, with its own out-of-memory text.
    void reserve_int(size_t n);
    // reserve_int, then zero-fills the new spare room.
    void reserve(size_t n);

    size_t size() const { return size_t(last - first); }
    size_t capacity() const { return blockSize(first); }
    bool empty() const { return first == last; }
    unsigned char* begin() { return reinterpret_cast<unsigned char*>(first); }
    unsigned char* end() { return reinterpret_cast<unsigned char*>(last); }
    const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(first); }
    const unsigned char* end() const { return reinterpret_cast<const unsigned char*>(last); }
    unsigned char* data() { return begin(); }
    const unsigned char* data() const { return begin(); }
    unsigned char& operator[](size_t i) { return begin()[i]; }
    unsigned char operator[](size_t i) const { return begin()[i]; }
    unsigned char& front() { return *begin(); }
    unsigned char front() const { return *begin(); }
    unsigned char& back() { return end()[-1]; }
    unsigned char back() const { return end()[-1]; }

    void push_back(unsigned char byte);
    void pop_back()
    {
        if (last != first)
            --last;
    }
    unsigned char* insert(unsigned char* pos, unsigned char byte) { return insert(pos, size_t(1), byte); }
    unsigned char* insert(unsigned char* pos, size_t n, unsigned char byte);
    unsigned char* insert(unsigned char* pos, const unsigned char* from, const unsigned char* to);
    unsigned char* insert(unsigned char* pos, const char* from, const char* to)
    {
        return insert(
            pos, reinterpret_cast<const unsigned char*>(from), reinterpret_cast<const unsigned char*>(to));
    }
    // Appends len bytes (the common case of the links and the message packer).
    void append(const void* data, size_t len);
    unsigned char* erase(unsigned char* pos) { return erase(pos, pos + 1); }
    unsigned char* erase(unsigned char* from, unsigned char* to);
    void clear() { last = first; }
    void assign(const unsigned char* from, const unsigned char* to);
    void assign(size_t n, unsigned char byte);
    void resize(size_t n, unsigned char byte = 0);
    // Grows by n bytes that keep whatever the memory held, for bytes the
    // caller writes at once (a file chunk read or framed there): clearing
    // them first would touch every byte twice. Answers the first of them.
    unsigned char* grow(size_t n);
    void swap(vector& other) noexcept { vector_base::swap(other); }
};

bool operator==(const vector<unsigned char>& a, const vector<unsigned char>& b);
inline bool operator!=(const vector<unsigned char>& a, const vector<unsigned char>& b) { return !(a == b); }

template <class T> bool operator==(const vector<T>& a, const vector<T>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
template <class T> bool operator!=(const vector<T>& a, const vector<T>& b) { return !(a == b); }

template <class T> void swap(vector<T>& a, vector<T>& b) noexcept { a.swap(b); }

#include "core/list.h"
