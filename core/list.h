#pragma once
// list<T>: a doubly linked ring through a sentinel node that the list owns
// from construction to destruction. The node work is done on raw links by
// list_base; the template adds only construction and destruction of values.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <type_traits>

struct list_node {
    list_node* next;
    list_node* prev;
};

class list_base {
public:
    list_base();
    ~list_base();
    list_base(const list_base&) = delete;
    list_base& operator=(const list_base&) = delete;

    // Links node in before pos.
    static void link(list_node* pos, list_node* node);
    // Takes node out of its ring; the node keeps its own links.
    static void unlink(list_node* node);
    // Detaches [from, to) from the ring; the caller then follows the
    // detached nodes' next links to destroy them.
    static void unlink_range(list_node* from, list_node* to);
    // Moves [from, to) in front of pos without copying.
    static void transfer(list_node* from, list_node* to, list_node* pos);
    void swap(list_base& other) noexcept
    {
        list_node* s = sentinel;
        sentinel = other.sentinel;
        other.sentinel = s;
    }
    // Counts the nodes by walking the ring.
    size_t size() const;
    bool empty() const { return sentinel->next == sentinel; }
    // Swaps next and prev of every node, the sentinel included.
    void reverse();

protected:
    // A node of the given total size; out of memory ends the process.
    static list_node* allocateNode(size_t bytes);
    static void freeNode(list_node* node);

    list_node* sentinel;
};

template <class T> class list : public list_base {
    struct node : list_node {
        T value;
    };

public:
    template <class N, class V> class basic_iterator {
    public:
        basic_iterator() : at(nullptr) {}
        explicit basic_iterator(N* n) : at(n) {}
        template <class M, class W>
        requires std::is_convertible_v<M*, N*> basic_iterator(const basic_iterator<M, W>& other)
            : at(other.at)
        {
        }
        V& operator*() const { return static_cast<node*>(const_cast<list_node*>(at))->value; }
        V* operator->() const { return &**this; }
        basic_iterator& operator++()
        {
            at = at->next;
            return *this;
        }
        basic_iterator operator++(int)
        {
            basic_iterator t = *this;
            at = at->next;
            return t;
        }
        basic_iterator& operator--()
        {
            at = at->prev;
            return *this;
        }
        basic_iterator operator--(int)
        {
            basic_iterator t = *this;
            at = at->prev;
            return t;
        }
        bool operator==(const basic_iterator& o) const { return at == o.at; }
        bool operator!=(const basic_iterator& o) const { return at != o.at; }
        // Steps forward up to n nodes, stopping at the end (the sentinel);
        // the steps not taken are left in n.
        void advance(size_t& n, const list_node* end)
        {
            while (n && at != end) {
                at = at->next;
                --n;
            }
        }
        N* at;
    };
    typedef basic_iterator<list_node, T> iterator;
    typedef basic_iterator<const list_node, const T> const_iterator;
    typedef T value_type;

    list() {}
    list(const list& other) : list_base() { insert(end(), other.begin(), other.end()); }
    list(list&& other) : list_base() { swap(other); }
    list(std::initializer_list<T> items) : list_base() { insert(end(), items.begin(), items.end()); }
    ~list() { clear(); }

    list& operator=(const list& other)
    {
        if (this != &other) {
            list copy(other);
            swap(copy);
        }
        return *this;
    }
    list& operator=(list&& other)
    {
        if (this != &other) {
            list gone(static_cast<list&&>(other));
            swap(gone);
        }
        return *this;
    }

    iterator begin() { return iterator(sentinel->next); }
    iterator end() { return iterator(sentinel); }
    const_iterator begin() const { return const_iterator(sentinel->next); }
    const_iterator end() const { return const_iterator(sentinel); }
    T& front() { return *begin(); }
    const T& front() const { return *begin(); }
    T& back() { return *iterator(sentinel->prev); }
    const T& back() const { return *const_iterator(sentinel->prev); }

    iterator insert(const_iterator pos, const T& value)
    {
        node* n = static_cast<node*>(allocateNode(sizeof(node)));
        new (&n->value) T(value);
        link(const_cast<list_node*>(pos.at), n);
        return iterator(n);
    }
    iterator insert(const_iterator pos, T&& value)
    {
        node* n = static_cast<node*>(allocateNode(sizeof(node)));
        new (&n->value) T(static_cast<T&&>(value));
        link(const_cast<list_node*>(pos.at), n);
        return iterator(n);
    }
    template <class It>
    requires(!std::is_integral_v<It>) iterator insert(const_iterator pos, It from, It to)
    {
        iterator r(const_cast<list_node*>(pos.at));
        bool firstOne = true;
        for (; from != to; ++from) {
            iterator i = insert(pos, *from);
            if (firstOne) {
                r = i;
                firstOne = false;
            }
        }
        return r;
    }
    void push_back(const T& value) { insert(end(), value); }
    void push_back(T&& value) { insert(end(), static_cast<T&&>(value)); }
    void push_front(const T& value) { insert(begin(), value); }
    void push_front(T&& value) { insert(begin(), static_cast<T&&>(value)); }

    iterator erase(const_iterator pos)
    {
        list_node* n = const_cast<list_node*>(pos.at);
        list_node* next = n->next;
        unlink(n);
        destroyNode(n);
        return iterator(next);
    }
    iterator erase(const_iterator from, const_iterator to)
    {
        list_node* f = const_cast<list_node*>(from.at);
        list_node* t = const_cast<list_node*>(to.at);
        if (f == t)
            return iterator(t);
        unlink_range(f, t);
        while (f != t) {
            list_node* next = f->next;
            destroyNode(f);
            f = next;
        }
        return iterator(t);
    }
    void pop_front() { erase(begin()); }
    void pop_back() { erase(iterator(sentinel->prev)); }
    void clear() { erase(begin(), end()); }

    // Moves [from, to) of this or another list in front of pos.
    void splice(const_iterator pos, const_iterator from, const_iterator to)
    {
        transfer(
            const_cast<list_node*>(from.at), const_cast<list_node*>(to.at), const_cast<list_node*>(pos.at));
    }
    void splice(const_iterator pos, list&, const_iterator from, const_iterator to) { splice(pos, from, to); }
    void splice(const_iterator pos, list& other) { splice(pos, other.begin(), other.end()); }
    void swap(list& other) noexcept { list_base::swap(other); }

private:
    static void destroyNode(list_node* n)
    {
        static_cast<node*>(n)->value.~T();
        freeNode(n);
    }
};
