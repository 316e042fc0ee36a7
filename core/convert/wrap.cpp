/*
 * Builds convertors out of other convertors: optional values, pairs, alternatives, negation, and
 * texts with a prefix or postfix. Each wrapper keeps its inner convertors in a Reference, moves
 * the value pointer to the field concerned with fieldAt, and passes the call on, adding only its
 * own rule for text, set state or order. Notifiers of the inner convertors are passed through or
 * joined, so a listener on the outer one hears of inner changes. The age convertor is the
 * exception: it wraps nothing and acts as its own notifier, driven by a timer. The functions at
 * the end take the field offsets from member descriptions.
 */
#include "core/convert/wrap.h"

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"
#include "core/listener.h"
#include "core/member.h"
#include "core/timer.h"

namespace {

// The value starts with a presence byte, and the inner value lies at offset. With
// emptyMeansAbsent, an empty text stands for an absent value; without it, any text, even an empty
// one, makes the value present.
class OptionalConvertor : public IConvertor {
public:
    OptionalConvertor(uint32_t offset, IConvertor* inner, bool emptyMeansAbsent)
        : offset(offset), inner(inner), emptyMeansAbsent(emptyMeansAbsent)
    {
    }
    static bool present(void const* value) { return valueAt<uint8_t>(value) != 0; }
    string toString(void const* value) override
    {
        return present(value) ? inner->toString(fieldAt(value, offset)) : string();
    }
    void fromString(void* value, string const& text) override
    {
        valueAt<uint8_t>(value) = !emptyMeansAbsent || !text.empty();
        // The inner field is written even when the value becomes absent, so that no earlier
        // content stays behind the cleared flag.
        inner->fromString(fieldAt(value, offset), text);
    }
    bool isValid(string const& text) override
    {
        return (text.empty() && emptyMeansAbsent) || inner->isValid(text);
    }
    bool isSet(void const* value) override { return present(value); }
    bool isUnset(void const* value) override { return !present(value); }
    void clear(void* value) override
    {
        // Where empty does not mean absent, clearing leaves a present value with a cleared inner
        // field.
        valueAt<uint8_t>(value) = !emptyMeansAbsent;
        inner->clear(fieldAt(value, offset));
    }
    string getDescription() override { return inner->getDescription(); }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    bool less(void const* a, void const* b) override
    {
        // Absent values come before present ones, and two absent values are equal. The inner
        // convertor is asked only when both fields are in use.
        if (!present(a) || !present(b))
            return !present(a) && present(b);
        return inner->less(fieldAt(a, offset), fieldAt(b, offset));
    }

private:
    uint32_t const offset;
    Reference<IConvertor> inner;
    bool const emptyMeansAbsent;
};

// Forwards everything but what a kind changes.
class ForwardConvertor : public IConvertor {
public:
    // isUnset, sortKey and sortNumber are not forwarded, so a kind has IConvertor's own versions
    // unless it overrides them. A kind may hand on the inner keys only if it also keeps the inner
    // order.
    explicit ForwardConvertor(IConvertor* inner) : inner(inner) {}
    string toString(void const* value) override { return inner->toString(value); }
    void fromString(void* value, string const& text) override { inner->fromString(value, text); }
    bool isValid(string const& text) override { return inner->isValid(text); }
    bool isSet(void const* value) override { return inner->isSet(value); }
    void clear(void* value) override { inner->clear(value); }
    string getDescription() override { return inner->getDescription(); }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    bool less(void const* a, void const* b) override { return inner->less(a, b); }

protected:
    Reference<IConvertor> inner;
};

// Makes the empty text and the unset state the same thing, in both directions, whatever text the
// inner convertor has for an unset value.
class SetOnlyConvertor : public ForwardConvertor {
public:
    using ForwardConvertor::ForwardConvertor;
    string toString(void const* value) override
    {
        return inner->isSet(value) ? inner->toString(value) : string();
    }
    void fromString(void* value, string const& text) override
    {
        // Empty text goes to clear, as the inner convertor may not accept it or may read it as a
        // real value.
        if (text.empty())
            inner->clear(value);
        else
            inner->fromString(value, text);
    }
    bool isValid(string const& text) override { return text.empty() || inner->isValid(text); }
    bool isUnset(void const* value) override { return !isSet(value); }
    // Ordered as the inner values are (less is forwarded), so are the key
    // and the number.
    bool sortKey(void const* value, string& key) override { return inner->sortKey(value, key); }
    bool sortNumber(void const* value, uint64_t& key) override { return inner->sortNumber(value, key); }
};

// Shows two fields of one value as a single text with a separator between them.
class DoubleFieldConvertor : public IConvertor {
public:
    DoubleFieldConvertor(uint32_t first, IConvertor* firstConvertor, uint32_t second,
        IConvertor* secondConvertor, string const& separator)
        : first(first),
          second(second),
          a(firstConvertor),
          b(secondConvertor),
          separator(separator),
          notifier(joinNotifiers(a->getNotifier(), b->getNotifier()))
    {
    }
    void split(string const& text, string& x, string& y)
    {
        // Cuts at the first separator, so with ":" the text "a:b:c" gives "a" and "b:c". An empty
        // separator, or one not found, puts everything in the first part.
        uint32_t at = separator.empty() ? string::npos : text.find(separator);
        if (at == string::npos) {
            x = text;
            y = string();
        } else {
            x = text.substr(0, at);
            y = text.substr(at + separator.size());
        }
    }
    string toString(void const* value) override
    {
        string x = a->toString(fieldAt(value, first)), y = b->toString(fieldAt(value, second));
        // The separator appears only between two texts that are not empty.
        return !x.empty() && !y.empty() ? x + separator + y : x + y;
    }
    void fromString(void* value, string const& text) override
    {
        string x, y;
        split(text, x, y);
        // Both fields are written each time; a part not in the text is passed on as an empty text.
        a->fromString(fieldAt(value, first), x);
        b->fromString(fieldAt(value, second), y);
    }
    bool isValid(string const& text) override
    {
        string x, y;
        split(text, x, y);
        return a->isValid(x) && b->isValid(y);
    }
    bool isSet(void const* value) override
    {
        return a->isSet(fieldAt(value, first)) || b->isSet(fieldAt(value, second));
    }
    void clear(void* value) override
    {
        a->clear(fieldAt(value, first));
        b->clear(fieldAt(value, second));
    }
    string getDescription() override { return "double field"; }
    INotifier* getNotifier() override { return notifier; }
    bool less(void const* x, void const* y) override
    {
        if (a->less(fieldAt(x, first), fieldAt(y, first)))
            return true;
        // With only less to ask, equal first fields are found by asking both ways round. Only then
        // does the second field decide.
        if (a->less(fieldAt(y, first), fieldAt(x, first)))
            return false;
        return b->less(fieldAt(x, second), fieldAt(y, second));
    }

private:
    uint32_t const first, second;
    Reference<IConvertor> a, b;
    string const separator;
    Reference<INotifier> notifier;
};

// Shows a value through one of several alternatives, each with its own convertor and field offset.
// With a selector, a u32 in the value is matched against keys to name the alternative; without
// one, the first alternative that is set is used. In both cases count() stands for "none".
class AltConvertor : public IConvertor {
public:
    AltConvertor(vector<member> const& members, vector<Reference<IConvertor>> const& convertors)
    {
        // The lists are paired by index, so extra entries in the longer one are ignored.
        size_t n = members.size() < convertors.size() ? members.size() : convertors.size();
        for (size_t i = 0; i < n; ++i) {
            offsets.push_back(members[i].offset);
            alternatives.push_back(convertors[i]);
            notifier = joinNotifiers(notifier, convertors[i]->getNotifier());
        }
    }
    // Switches the convertor to selector mode. It belongs right after construction, before any
    // value is converted, since nearly every method branches on hasSelector.
    void withSelector(uint32_t offset, vector<unsigned> const& keyList)
    {
        hasSelector = true;
        selector = offset;
        keys = keyList;
    }

    size_t count() const { return alternatives.size(); }
    // The alternative the selector names, or count() when no key equals it.
    size_t selected(void const* value) const
    {
        uint32_t s = valueAt<uint32_t>(fieldAt(value, selector));
        // Stops at the shorter of the two lists, so the index returned is valid for both. Of equal
        // keys the first one wins.
        for (size_t i = 0; i < keys.size() && i < count(); ++i) {
            if (keys[i] == s)
                return i;
        }
        return count();
    }
    // Like selected or firstSet, but falls back to alternative 0 so that there is something to
    // show. That index exists only if count() is not 0, which callers check first.
    size_t shown(void const* value) const
    {
        if (hasSelector) {
            size_t i = selected(value);
            return i < count() ? i : 0;
        }
        for (size_t i = 0; i < count(); ++i) {
            if (alternatives[i]->isSet(fieldAt(value, offsets[i])))
                return i;
        }
        return 0;
    }

    string toString(void const* value) override
    {
        if (!count())
            return string();
        size_t i = shown(value);
        return alternatives[i]->toString(fieldAt(value, offsets[i]));
    }
    void fromString(void* value, string const& text) override
    {
        if (hasSelector) {
            for (size_t i = 0; i < count(); ++i) {
                // The first alternative that accepts the text wins, so the order of the list
                // decides between overlapping formats. The selector is changed to match, the other
                // fields stay as they are, and a text nobody accepts changes nothing.
                if (alternatives[i]->isValid(text)) {
                    alternatives[i]->fromString(fieldAt(value, offsets[i]), text);
                    if (i < keys.size())
                        valueAt<uint32_t>(fieldAt(value, selector)) = keys[i];
                    return;
                }
            }
            return;
        }
        // count() means that no alternative has accepted the text yet. Once one has, the later
        // ones are not asked.
        size_t accepted = count();
        for (size_t i = 0; i < count(); ++i) {
            if (accepted == count() && alternatives[i]->isValid(text)) {
                accepted = i;
                alternatives[i]->fromString(fieldAt(value, offsets[i]), text);
            } else if (accepted == count() || offsets[i] != offsets[accepted]) {
                alternatives[i]->clear(fieldAt(value, offsets[i]));
            }
        }
    }
    bool isValid(string const& text) override
    {
        for (size_t i = 0; i < count(); ++i) {
            if (alternatives[i]->isValid(text))
                return true;
        }
        return false;
    }
    bool isSet(void const* value) override
    {
        if (hasSelector) {
            size_t i = selected(value);
            // Asks isUnset here and not isSet, unlike the case without a selector: the selector
            // has already chosen the alternative, and only a definite "unset" overrules it.
            return i < count() && !alternatives[i]->isUnset(fieldAt(value, offsets[i]));
        }
        for (size_t i = 0; i < count(); ++i) {
            if (alternatives[i]->isSet(fieldAt(value, offsets[i])))
                return true;
        }
        return false;
    }
    bool isUnset(void const* value) override { return !isSet(value); }
    void clear(void* value) override
    {
        if (hasSelector) {
            if (count()) {
                // Clears just the field that is shown and leaves the selector as it is.
                size_t i = shown(value);
                alternatives[i]->clear(fieldAt(value, offsets[i]));
            }
            return;
        }
        for (size_t i = 0; i < count(); ++i)
            alternatives[i]->clear(fieldAt(value, offsets[i]));
    }
    string getDescription() override
    {
        string text;
        for (size_t i = 0; i < count(); ++i) {
            if (i)
                text += " or ";
            text += alternatives[i]->getDescription();
        }
        return text;
    }
    INotifier* getNotifier() override { return notifier; }
    // Ordered by the alternative a value uses, then by that alternative's
    // order; values that use none by their texts. One order over all values,
    // never mixing an alternative's order with text order.
    bool less(void const* a, void const* b) override
    {
        // Values in no group have the index count(), so they come after all alternatives.
        size_t i = group(a), j = group(b);
        if (i != j)
            return i < j;
        if (i < count())
            return alternatives[i]->less(fieldAt(a, offsets[i]), fieldAt(b, offsets[i]));
        return toString(a).compare(toString(b)) < 0;
    }
    // The group first, then the alternative's own key; values in no group by
    // their texts, whose bytes compare signed (top bit flipped to match).
    bool sortKey(void const* value, string& key) override
    {
        size_t i = group(value);
        if (i < count()) {
            // One alternative without a key makes the whole call fail, since its values could not
            // be placed among the others.
            if (!alternatives[i]->sortKey(fieldAt(value, offsets[i]), key))
                return false;
        } else {
            key = toString(value);
            // Flipping the top bit makes an unsigned byte comparison agree with the signed one in
            // less: 0xE9 is negative as a signed char and becomes 0x69, below 'A', which becomes
            // 0xC1.
            for (uint32_t k = 0; k < key.size(); ++k)
                key[k] = char(key[k] ^ 0x80);
        }
        // The group in front, in place: a sort asks for a key per row.
        char g[4] = {char(i >> 24), char(i >> 16), char(i >> 8), char(i)};
        // The highest byte comes first, so comparing bytes orders groups by number: 0, 0, 0, 1
        // before 0, 0, 0, 2. The length is passed because the bytes include zeros. This must keep
        // the same order as less.
        key.insert(0, g, 4);
        return true;
    }

private:
    // Unlike shown, this does not fall back to 0, so values without an alternative stay apart from
    // those of the first one.
    size_t group(void const* value) const { return hasSelector ? selected(value) : firstSet(value); }
    size_t firstSet(void const* value) const
    {
        for (size_t i = 0; i < count(); ++i) {
            if (alternatives[i]->isSet(fieldAt(value, offsets[i])))
                return i;
        }
        return count();
    }

    vector<uint32_t> offsets;
    vector<Reference<IConvertor>> alternatives;
    Reference<INotifier> notifier;
    bool hasSelector = false;
    uint32_t selector = 0;
    // keys[i] belongs to alternatives[i]; used only with a selector.
    vector<unsigned> keys;
};

// Adds a negation byte at offset 4 to an inner value at offset 0, which must therefore fit in 4
// bytes. It only displays: no text is valid, and fromString and clear do nothing.
class TristateConvertor : public ForwardConvertor {
public:
    using ForwardConvertor::ForwardConvertor;
    static bool negated(void const* value) { return valueAt<uint8_t>(fieldAt(value, 4)) != 0; }
    string toString(void const* value) override
    {
        return negated(value) ? "!" + inner->toString(value) : inner->toString(value);
    }
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    void clear(void*) override {}
    // A negated value counts as set even when the inner value is not, since its "!" is shown.
    bool isSet(void const* value) override { return negated(value) || inner->isSet(value); }
    bool less(void const* a, void const* b) override
    {
        // All plain values come before all negated ones. The inner order holds only within each
        // half, so the inner sort keys must not be forwarded here.
        if (negated(a) != negated(b))
            return !negated(a);
        return inner->less(a, b);
    }
};

// Puts fixed text around the text of an inner field. Texts are not read back, but clear still
// reaches the field.
class AffixConvertor : public IConvertor {
public:
    AffixConvertor(
        uint32_t offset, IConvertor* inner, string const& prefix, string const& postfix, bool onlyWhenSet)
        : offset(offset), inner(inner), prefix(prefix), postfix(postfix), onlyWhenSet(onlyWhenSet)
    {
    }
    string toString(void const* value) override
    {
        void const* v = fieldAt(value, offset);
        // Without onlyWhenSet, the prefix and postfix appear even around an unset or empty inner
        // value.
        if (onlyWhenSet && !inner->isSet(v))
            return string();
        return prefix + inner->toString(v) + postfix;
    }
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    bool isSet(void const* value) override { return inner->isSet(fieldAt(value, offset)); }
    void clear(void* value) override { inner->clear(fieldAt(value, offset)); }
    string getDescription() override { return inner->getDescription(); }
    INotifier* getNotifier() override { return inner->getNotifier(); }
    bool less(void const* a, void const* b) override
    {
        // The added text is the same for every value, so it has no part in the order.
        return inner->less(fieldAt(a, offset), fieldAt(b, offset));
    }

private:
    uint32_t const offset;
    Reference<IConvertor> inner;
    string const prefix, postfix;
    bool const onlyWhenSet;
};

// Shows how long ago a stamp was, measured against the device's uptime. The text changes with time
// although the value does not, so the object is its own notifier and ticks while somebody listens.
class AgeConvertor : public IConvertor, public INotifier {
public:
    explicit AgeConvertor(int divisor) : divisor(divisor > 0 ? uint32_t(divisor) : 1) {}
    ~AgeConvertor() override
    {
        // The tick listener calls back into this object, so its timer must be gone before the
        // object is.
        if (tick)
            removeTimer(tick, this);
    }
    // Both bases take part in casting; the convertor side answers for the whole object.
    void* cast(unsigned id) override { return IConvertor::cast(id); }

    static constexpr uint32_t kNever = 0xFFFFFFFFu;
    // Seconds between the stamp and now, either way; never for "never".
    uint32_t age(void const* value) const
    {
        uint32_t stamp = valueAt<uint32_t>(value);
        // Tested before the division, which would turn the marker into an ordinary large number.
        if (stamp == kNever)
            return kNever;
        // The smaller number is always subtracted from the larger, so the unsigned result cannot
        // wrap. With divisor 100 and uptime 75, stamps 6000 and 9000 both give 15.
        uint32_t ticks = stamp / divisor, now = getUptime();
        return ticks > now ? ticks - now : now - ticks;
    }
    string toString(void const* value) override
    {
        uint32_t a = age(value);
        return a == kNever ? string() : durationText(a, 1);
    }
    void fromString(void*, string const&) override {}
    bool isValid(string const&) override { return false; }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != kNever; }
    void clear(void*) override {}
    string getDescription() override { return "age"; }
    INotifier* getNotifier() override { return this; }
    // By what is shown: younger first, "never" last.
    bool less(void const* a, void const* b) override { return age(a) < age(b); }

    void addListener(EventListener* listener) override
    {
        listeners.addListener(listener);
        // Only the first listener starts the timer; later ones share it, so there are no double
        // ticks.
        if (listeners.size() == 1)
            arm();
    }
    void removeListener(EventListener* listener) override
    {
        listeners.removeListener(listener);
        // When the last listener leaves, the timer stops. The tick object is kept for the next
        // start.
        if (listeners.empty() && tick)
            removeTimer(tick, this);
    }

private:
    void arm()
    {
        // Made once and reused, so that removeTimer is given the same listener that addTimer got.
        if (!tick)
            tick = newMemberListener(this, &AgeConvertor::onTick);
        addTimer(1000, tick, this, false);
    }
    void onTick(IEvent* event)
    {
        // Keeps the object alive through notify: a listener may drop the last other reference, and
        // listeners is still read afterwards. The cast picks one of the two paths to IBase.
        Reference<IBase> self(static_cast<IConvertor*>(this));
        listeners.notify(event);
        // Each tick starts the next one, but only if listeners remain after the notification.
        if (!listeners.empty())
            arm();
    }

    uint32_t const divisor;
    Notifier listeners;
    Reference<EventListener> tick;
};

}  // namespace

IConvertor* optionalConvertor(member const& inner, IConvertor* convertor, bool emptyMeansAbsent)
{
    // Only the offset of the inner field is taken from the member; the presence byte is expected
    // at the start of the value.
    return new OptionalConvertor(inner.offset, convertor, emptyMeansAbsent);
}
IConvertor* setOnlyConvertor(IConvertor* inner) { return new SetOnlyConvertor(inner); }
IConvertor* doubleFieldConvertor(member const& first, IConvertor* firstConvertor, member const& second,
    IConvertor* secondConvertor, string const& separator)
{
    return new DoubleFieldConvertor(first.offset, firstConvertor, second.offset, secondConvertor, separator);
}
IConvertor* altConvertor(vector<member> const& members, vector<Reference<IConvertor>> const& convertors)
{
    return new AltConvertor(members, convertors);
}
IConvertor* altConvertor(member const& selector, vector<member> const& members,
    vector<Reference<IConvertor>> const& convertors, vector<unsigned> const& keys)
{
    // Kept as AltConvertor* because withSelector is not part of IConvertor, and it has to be
    // called before the object is handed out.
    AltConvertor* c = new AltConvertor(members, convertors);
    c->withSelector(selector.offset, keys);
    return c;
}
IConvertor* tristateConvertor(IConvertor* inner) { return new TristateConvertor(inner); }
IConvertor* prefixConvertor(IConvertor* inner, string const& prefix)
{
    // Offset 0 passes the whole value to the inner convertor, and the prefix is shown whether or
    // not the value is set.
    return new AffixConvertor(0, inner, prefix, string(), false);
}
IConvertor* prefixConvertor(
    member const& inner, IConvertor* convertor, string const& prefix, bool onlyWhenSet)
{
    return new AffixConvertor(inner.offset, convertor, prefix, string(), onlyWhenSet);
}
IConvertor* postfixConvertor(IConvertor* inner, string const& postfix)
{
    return new AffixConvertor(0, inner, string(), postfix, false);
}
IConvertor* ageConvertor(int divisor) { return new AgeConvertor(divisor); }
