/*
 * Combines change notifiers and enums into wrappers that answer as one, and provides case-folded
 * text search. The wrappers hold references to what they wrap and pass calls on, so values are
 * looked up afresh at each call. A joined enum also joins its sources' notifiers, once, when it is
 * built.
 */
#include "core/convert/convertor.h"

#include "core/enum.h"
#include "core/listener.h"

namespace {

class JoinedNotifier : public INotifier {
public:
    // Both must be non-null, as the methods call them unchecked; joinNotifiers sees to that.
    JoinedNotifier(INotifier* a, INotifier* b) : a(a), b(b) {}
    void addListener(EventListener* listener) override
    {
        a->addListener(listener);
        b->addListener(listener);
    }
    void removeListener(EventListener* listener) override
    {
        a->removeListener(listener);
        b->removeListener(listener);
    }

private:
    Reference<INotifier> a, b;
};

// Either source may be null and then contributes nothing. Where both know an id, the first one
// answers.
class JoinedEnum : public IEnum {
public:
    JoinedEnum(IEnum* a, IEnum* b) : a(a), b(b), notifier(joinNotifiers(notifierOf(a), notifierOf(b))) {}

    void getValues(vector<unsigned>& out) override
    {
        if (a)
            a->getValues(out);
        if (b)
            b->getValues(out);
    }
    bool lookup(unsigned id, string* name) override
    {
        if (a && a->lookup(id, name))
            return true;
        return b && b->lookup(id, name);
    }
    string getSecondaryText(unsigned id) override
    {
        IEnum* e = owner(id);
        return e ? e->getSecondaryText(id) : string();
    }
    int getStyle(unsigned id) override
    {
        IEnum* e = owner(id);
        return e ? e->getStyle(id) : 0;
    }
    INotifier* getNotifier() override { return notifier; }

private:
    static INotifier* notifierOf(IEnum* e) { return e ? e->getNotifier() : nullptr; }
    IEnum* owner(unsigned id)
    {
        // Only the result of lookup matters here; the name is thrown away.
        string scratch;
        if (a && a->lookup(id, &scratch))
            return a;
        // The second enum is returned without being asked, and may be null, hence the checks in
        // the callers.
        return b;
    }

    Reference<IEnum> a, b;
    Reference<INotifier> notifier;
};

class ExtendedEnum : public IEnum {
public:
    ExtendedEnum(IEnum* inner, unsigned id, char const* name) : inner(inner), id(id), name(name) {}

    void getValues(vector<unsigned>& out) override
    {
        // The added value is listed ahead of the inner ones.
        out.push_back(id);
        if (inner)
            inner->getValues(out);
    }
    bool lookup(unsigned value, string* out) override
    {
        // Tested first, so the added name hides an inner entry with the same id.
        if (value == id) {
            if (out)
                *out = name;
            return true;
        }
        return inner && inner->lookup(value, out);
    }
    string getSecondaryText(unsigned value) override
    {
        return value != id && inner ? inner->getSecondaryText(value) : string();
    }
    int getStyle(unsigned) override { return 0; }
    INotifier* getNotifier() override { return inner ? inner->getNotifier() : nullptr; }

private:
    Reference<IEnum> inner;
    unsigned const id;
    // Only the pointer is kept, so the text must outlive this object.
    char const* const name;
};

}  // namespace

INotifier* joinNotifiers(INotifier* a, INotifier* b)
{
    // With one side missing the other is returned unwrapped; with both missing the result is null.
    if (!a)
        return b;
    if (!b)
        return a;
    return new JoinedNotifier(a, b);
}

IEnum* joinEnums(IEnum* a, IEnum* b) { return new JoinedEnum(a, b); }

IEnum* addEnumValue(IEnum* inner, unsigned id, char const* name) { return new ExtendedEnum(inner, id, name); }

bool isNegatedOperator(unsigned op) { return op == 1 || op == 3 || op == 5; }

// Folds byte by byte, giving the form containsFolded expects for its search text.
string toLowerCopy(string const& text)
{
    string out(text);
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = foldedByte(out[i]);
    return out;
}

// Only t is folded during the comparison, so lower must be folded beforehand. An empty lower
// matches at once.
bool containsFolded(char const* t, uint32_t size, string const& lower)
{
    uint32_t n = lower.size();
    if (n > size)
        return false;
    char const* l = lower.c_str();
    // The last start still leaves room for n bytes: size 5 and n 3 try positions 0 to 2.
    for (uint32_t at = 0; at + n <= size; ++at) {
        uint32_t i = 0;
        while (i < n && foldedByte(t[at + i]) == l[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}
