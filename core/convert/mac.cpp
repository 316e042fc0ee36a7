/*
 * Converts MAC addresses between byte vectors and text, and orders and groups them. The convertor
 * class has no text rules of its own: toString goes through macText, and fromString and isValid
 * both go through parseMacText in full mode, so they agree on the syntax and differ only in the
 * zero check that allowZero controls. A stored vector may hold fewer than six bytes, so the code
 * tests the size before it reads a byte.
 */
#include "core/convert/mac.h"

#include <stdio.h>

#include "core/convert/convertor.h"
#include "core/convert/numtext.h"

namespace {

constexpr unsigned kMacLength = 6;

typedef vector<unsigned char> Bytes;

class MacAddressConvertor : public IConvertor {
public:
    explicit MacAddressConvertor(bool allowZero) : allowZero(allowZero) {}

    string toString(void const* value) override { return macText(bytesOf(value)); }

    void fromString(void* value, string const& text) override
    {
        parseMacText(text, *static_cast<Bytes*>(value), true);
    }

    bool isValid(string const& text) override
    {
        Bytes parsed;
        if (!parseMacText(text, parsed, true))
            return false;
        // parsed holds six bytes here, since the empty text was turned into six zeros; isSet is
        // false for just that all-zero address.
        return allowZero || isSet(&parsed);
    }

    bool isSet(void const* value) override
    {
        Bytes const& b = bytesOf(value);
        unsigned n = b.size() < kMacLength ? static_cast<unsigned>(b.size()) : kMacLength;
        for (unsigned i = 0; i < n; ++i)
            if (b[i] != 0)
                return true;
        return false;
    }

    // Leaves six zero bytes and not an empty vector, so a cleared value shows as 00:00:00:00:00:00
    // and isSet is false.
    void clear(void* value) override { static_cast<Bytes*>(value)->assign(kMacLength, 0); }

    string getDescription() override { return "MAC address"; }

    bool less(void const* a, void const* b) override
    {
        Bytes const& x = bytesOf(a);
        Bytes const& y = bytesOf(b);
        // An empty value sorts before an all-zero address, which the padded comparison below would
        // treat as equal.
        if (x.empty() || y.empty())
            return x.empty() && !y.empty();
        // A short vector reads as if padded with zero bytes.
        for (unsigned i = 0; i < kMacLength; ++i) {
            unsigned char p = i < x.size() ? x[i] : 0;
            unsigned char q = i < y.size() ? y[i] : 0;
            if (p != q)
                return p < q;
        }
        return false;
    }

    unsigned getCategory(void const* value) override
    {
        Bytes const& b = bytesOf(value);
        if (b.size() != kMacLength)
            return 0;
        // The first three bytes form the key: 00:11:22 gives 0x001122, which is 4386.
        return (unsigned(b[0]) << 16) | (unsigned(b[1]) << 8) | b[2];
    }

    string getCategoryText(void const* value) override
    {
        Bytes const& b = bytesOf(value);
        if (b.size() != kMacLength)
            return string();
        char text[16];
        snprintf(text, sizeof text, "%2.2X:%2.2X:%2.2X...", b[0], b[1], b[2]);
        return text;
    }

private:
    static Bytes const& bytesOf(void const* value) { return *static_cast<Bytes const*>(value); }

    bool const allowZero;
};

}  // namespace

string macText(vector<unsigned char> const& bytes)
{
    if (bytes.size() != kMacLength)
        return "XX:XX:XX:XX:XX:XX";
    char text[20];
    snprintf(text, sizeof text, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", bytes[0], bytes[1], bytes[2], bytes[3],
        bytes[4], bytes[5]);
    return text;
}

bool parseMacText(string const& text, vector<unsigned char>& out, bool full)
{
    unsigned char bytes[kMacLength] = {};
    unsigned count = 0;
    bool afterGroup = false;  // a separator is allowed only right after a group
    char const* p = text.c_str();
    uint32_t n = text.size();
    for (uint32_t i = 0; i < n;) {
        char c = p[i];
        int high = hexDigitValue(c);
        if (high >= 0) {
            int value = high;
            ++i;
            // Takes a second digit when there is one, so an unseparated "123" splits into 0x12 and
            // 0x03.
            if (i < n && hexDigitValue(p[i]) >= 0)
                value = value * 16 + hexDigitValue(p[i++]);
            // A seventh group fails before it could be written past the array.
            if (count == kMacLength)
                return false;
            bytes[count++] = static_cast<unsigned char>(value);
            afterGroup = true;
        } else if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == ':' || c == '-') {
            if (!afterGroup)
                return false;
            afterGroup = false;
            ++i;
        } else {
            return false;
        }
    }
    if (full) {
        if (count == 0)
            count = kMacLength;  // the empty text stands for 00:00:00:00:00:00
        else if (count != kMacLength)
            return false;
    }
    // The first write to out, after the last check that can fail.
    out.assign(bytes, bytes + count);
    return true;
}

IConvertor* macAddressConvertor(bool allowZero) { return new MacAddressConvertor(allowZero); }
