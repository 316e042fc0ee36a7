// A hook: how a lower folder reaches what the program's start-up binds to it
// (installProgramSeams, app/main/win/seams.cpp). A hook has no value of its
// own to fall back on: used while unbound it stops the program with its
// name, so a binding left out fails loudly, never by a silent default.
#pragma once

// Logs that the hook named is not bound and stops with its name as reason.
[[noreturn]] void hookUnbound(char const* name);  // core/fatal.cpp

template <class T> class Hook {
public:
    // name: a constant text, the hook's name in the log and as fatal reason.
    explicit constexpr Hook(char const* name) : name(name) {}
    Hook(Hook const&) = delete;
    Hook& operator=(Hook const&) = delete;

    // The bound value; stops the program while there is none.
    T operator()() const
    {
        if (!value)
            hookUnbound(name);
        return value;
    }
    // Binds value (null unbinds) and answers the value before.
    T bind(T newValue)
    {
        T previous = value;
        value = newValue;
        return previous;
    }

private:
    char const* name;
    T value = nullptr;
};
