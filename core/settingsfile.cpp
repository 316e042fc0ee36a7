/*
 * Keeps settings in a map and turns them into bytes and back. The byte writers and readers come in
 * pairs: pack with unpack for memory buffers, write with read for files, and the free pack
 * functions for single values with their unpack counterparts. Entries arriving through add and set
 * pass a size check that keeps them within what the file form can describe. Numbers inside values
 * are little-endian, while the packed form stores its value length high byte first.
 */
#include "core/settingsfile.h"

#include <string.h>

#include "core/stream.h"
#include "core/tree.h"

namespace {

// The two loaders treat duplicate keys differently: read() goes through add(), so the first record
// of a key wins, while unpack() goes through set(), so the last one wins.
class Message : public IMessage {
public:
    void add(string const& key, string const& value) override
    {
        // The size check runs first, so an oversized value is logged even when the key is already
        // present.
        if (fits(key, value) && !entries.get(key))
            entries.insert(key, value);
    }

    string* get(string const& key) override { return entries.get(key); }

    void remove(string const& key) override { entries.erase(key); }

    void set(string const& key, string const& value) override
    {
        if (!fits(key, value))
            return;
        // A present entry is assigned in place, so a pointer obtained earlier from get() sees the
        // new value.
        string* old = entries.get(key);
        if (old)
            *old = value;
        else
            entries.insert(key, value);
    }

    int pack(char* buffer, unsigned size) override
    {
        // Each record costs three bytes beyond its key and value. A 3-byte key with a 4-byte value
        // takes 10 bytes: a buffer of 10 is refused, one of 11 is enough. After -1 the buffer may
        // already hold earlier records.
        unsigned pos = 0;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            string const& key = it->first;
            string const& value = it->second;
            // Kept below the end, as the readers of these buffers expect.
            // Values include stored passwords: the log gets only the length.
            if ((unsigned long long)pos + key.size() + value.size() + 3 >= size) {
                logStream << "shit: " << key << ", #" << (unsigned)value.size() << endl;
                return -1;
            }
            buffer[pos++] = (char)key.size();
            memcpy(buffer + pos, key.c_str(), key.size());
            pos += key.size();
            // High byte first, unlike the lengths of the file form; unpack() reads it back in this
            // order.
            buffer[pos++] = (char)(value.size() >> 8);
            buffer[pos++] = (char)value.size();
            memcpy(buffer + pos, value.c_str(), value.size());
            pos += value.size();
        }
        return (int)pos;
    }

    bool unpack(unsigned char const* data, unsigned size) override
    {
        // pos never passes size, so size - pos cannot wrap. The bytes 1, 'a', 0, 2, 'x', 'y' give
        // key "a" and value "xy" and leave pos at 6, equal to size, which is success. Empty input
        // skips the loop and returns false.
        unsigned pos = 0;
        while (pos < size) {
            unsigned keyLength = data[pos++];
            if (size - pos < keyLength)
                return false;
            string key((char const*)data + pos, keyLength);
            pos += keyLength;
            if (size - pos < 2)
                return false;
            unsigned valueLength = (unsigned)data[pos] << 8 | data[pos + 1];
            pos += 2;
            if (size - pos < valueLength)
                return false;
            set(key, string((char const*)data + pos, valueLength));
            pos += valueLength;
            if (pos == size)
                return true;
        }
        return false;
    }

    int write(FILE* file) override
    {
        int total = 0;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            string const& key = it->first;
            string const& value = it->second;
            // get() hands out a pointer through which a value can grow without passing set(), so
            // the size is checked again before it goes into 16 bits.
            if (!fits(key, value))
                return 0;
            // The length leaves out its own two bytes: a 3-byte key with a 4-byte value gives
            // length 8 and takes 10 bytes in the file.
            unsigned length = 1 + key.size() + value.size();
            unsigned char head[3] = {
                (unsigned char)length, (unsigned char)(length >> 8), (unsigned char)key.size()};
            if (fwrite(head, 1, 3, file) != 3)
                return 0;
            if (key.size() && fwrite(key.c_str(), 1, key.size(), file) != key.size())
                return 0;
            if (value.size() && fwrite(value.c_str(), 1, value.size(), file) != value.size())
                return 0;
            total += length + 2;
        }
        static const unsigned char terminator[2] = {0, 0};
        if (fwrite(terminator, 1, 2, file) != 2)
            return 0;
        return total + 2;
    }

    int read(FILE* file) override
    {
        int count = 0;
        while (!feof(file)) {
            unsigned char head[2];
            if (fread(head, 1, 2, file) != 2) {
                if (!feof(file))
                    logStream << "len read failed" << endl;
                return count;
            }
            unsigned length = head[0] | (unsigned)head[1] << 8;
            // A real record has a length of at least 1, so zero is free to mark the end. An empty
            // message returns 2, which differs from the 0 of a file already at its end.
            if (length == 0)
                return count + 2;
            unsigned char keyLength;
            if (fread(&keyLength, 1, 1, file) != 1) {
                logStream << "keyLen read failed" << endl;
                return count;
            }
            // One byte of the body has been read, so length - 1 bytes remain to be passed over.
            // Beyond this test length - 1 - keyLength cannot wrap.
            if (keyLength >= length) {
                ++skipped;
                fseek(file, (long)length - 1, SEEK_CUR);
                continue;
            }
            // Both lengths are bounded by the 16-bit record length.
            string key(keyLength, '\0');
            if (keyLength && fread(&key[0], 1, keyLength, file) != keyLength) {
                logStream << "key read failed" << endl;
                return count;
            }
            unsigned valueLength = length - 1 - keyLength;
            string value(valueLength, '\0');
            if (valueLength && fread(&value[0], 1, valueLength, file) != valueLength) {
                logStream << "value read failed" << endl;
                return count;
            }
            add(key, value);
            count += length + 2;
        }
        return count;
    }

    uint64_t skippedRecords() override { return skipped; }

    void dump(ostream& stream) override
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            string const& value = it->second;
            stream << it->first << "=";
            // Long values show only their size. Shorter ones are listed byte by byte as numbers,
            // through unsigned char so that a high byte does not print as negative.
            if (value.size() >= 32) {
                stream << "#" << value.size();
            } else {
                for (unsigned i = 0; i < value.size(); ++i)
                    stream << " " << (unsigned)(unsigned char)value[i];
            }
            stream << endl;
        }
    }

private:
    static bool fits(string const& key, string const& value)
    {
        // The sum is formed in 64 bits so that two large sizes cannot wrap around and pass.
        if (key.size() <= settingsMaxKey && (unsigned long long)key.size() + value.size() <= settingsMaxEntry)
            return true;
        logStream << "ERROR: settings entry too large, refused: key " << key.size() << " bytes, value "
                  << value.size() << " bytes" << endl;
        return false;
    }

    map<string, string> entries;
    // Grows over all read() calls on this object and is not reset between them.
    uint64_t skipped = 0;
};

// Only the low 16 bits of v are kept; higher ones are dropped silently.
void putLittle16(string& out, unsigned v)
{
    out.push_back((char)v);
    out.push_back((char)(v >> 8));
}

}  // namespace

IMessage* createMessage() { return new Message; }

void logSkippedRecords(uint64_t count)
{
    if (count)
        logStream << "ERROR: skipped " << count << " bad records" << endl;
}

string packData(string const& value) { return value; }

bool unpackData(string* value, string& out)
{
    if (!value)
        return false;
    out = *value;
    return true;
}

// Low half first: 0x12345678 becomes the bytes 78 56 34 12.
string packData(unsigned value)
{
    string out;
    putLittle16(out, value);
    putLittle16(out, value >> 16);
    return out;
}

string packArray32(vector<unsigned> const& values)
{
    string out;
    for (unsigned v : values)
        out += packData(v);
    return out;
}

bool unpackArray32(string const* value, vector<unsigned>& out)
{
    if (!value)
        return false;
    out.clear();
    unsigned char const* p = (unsigned char const*)value->c_str();
    // The top byte is made unsigned before the shift, since a promoted int could not hold a value
    // of 128 or more shifted by 24.
    for (unsigned i = 0; i + 4 <= value->size(); i += 4)
        out.push_back(p[i] | p[i + 1] << 8 | p[i + 2] << 16 | (unsigned)p[i + 3] << 24);
    return true;
}

bool unpackData(string const* value, unsigned& out)
{
    // The length test ensures that exactly one element comes back, so values[0] exists.
    vector<unsigned> values;
    if (!value || value->size() != 4 || !unpackArray32(value, values))
        return false;
    out = values[0];
    return true;
}

string packArray16(vector<unsigned> const& values)
{
    string out;
    for (unsigned i = 0; i < values.size(); ++i)
        putLittle16(out, values[i]);
    return out;
}

bool unpackArray16(string* value, vector<unsigned>& out)
{
    if (!value)
        return false;
    out.clear();
    unsigned char const* p = (unsigned char const*)value->c_str();
    // An odd last byte is ignored: 5 bytes give 2 elements.
    for (unsigned i = 0; i + 1 < value->size(); i += 2)
        out.push_back(p[i] | (unsigned)p[i + 1] << 8);
    return true;
}

string packArray8(vector<unsigned> const& values)
{
    string out;
    // Keeps the low byte of each element, so 300 is stored as 44.
    for (unsigned i = 0; i < values.size(); ++i)
        out.push_back((char)values[i]);
    return out;
}

bool unpackArray8(string* value, vector<unsigned>& out)
{
    if (!value)
        return false;
    out.clear();
    unsigned char const* p = (unsigned char const*)value->c_str();
    for (unsigned i = 0; i < value->size(); ++i)
        out.push_back(p[i]);
    return true;
}

string packRect(Rect const& r)
{
    string out;
    putLittle16(out, (unsigned)r.left);
    putLittle16(out, (unsigned)r.top);
    putLittle16(out, (unsigned)r.right);
    putLittle16(out, (unsigned)r.bottom);
    return out;
}

bool unpackRect(string* value, Rect& r)
{
    if (!value || value->size() != 8)
        return false;
    unsigned char const* p = (unsigned char const*)value->c_str();
    int v[4];
    // The cast to short restores the sign: -1 was packed as FF FF and comes back as -1, not 65535.
    for (int i = 0; i < 4; ++i)
        v[i] = (short)(unsigned short)(p[2 * i] | p[2 * i + 1] << 8);
    r = Rect(v[0], v[1], v[2], v[3]);
    return true;
}
