// The managed-address list on disk, platform-free.
//
// Address-list file (".cdb"), integers little-endian:
//   [u32 0x4011F00D][32-byte nonce]     only under a master password
//   [u32 0xC01DF00D]                    enciphered from here on with a password
//   ([u32 size n <= 0xFFFF][n bytes: flattened record])*
// Cipher: RC4 keyed with SHA-1(nonce || password), its first 768 output
// bytes dropped; the nonce is new for every save.
//
// Exported list (".kvx"), never enciphered:
//   [u32 0xBEC0100F] then per address a key/value record:
//   ([u16 L = 1 + key length + value length][u8 key length][key][value])* [u16 0]
// Keys ascend in byte order; booleans are one byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/message.h"
#include "core/tree.h"
#include "crypto/cipher.h"

constexpr uint32_t kPasswordMagic = 0x4011F00D;
constexpr uint32_t kRecordsMagic = 0xC01DF00D;
constexpr uint32_t kExportMagic = 0xBEC0100F;
constexpr unsigned kNonceSize = 32;
constexpr unsigned kMaxRecordSize = 0xFFFF;
constexpr unsigned kCipherDrop = 768;

// Fields of an address record.
namespace addr {
constexpr zq::string_id Address(1);
constexpr zq::string_id User(2);
constexpr zq::string_id Password(3);
constexpr zq::string_id Note(4);
constexpr zq::bool_id SecureMode(5);
constexpr zq::string_id Session(6);
constexpr zq::bool_id KeepPassword(7);
constexpr zq::string_id Group(8);
constexpr zq::u32_id GroupId(9);
constexpr zq::bool_id DontSaveSession(10);
constexpr zq::string_id OmbraAgent(11);
}  // namespace addr

// Byte-wise order, then the shorter first: export keys and group names.
struct NameLess {
    bool operator()(string const& a, string const& b) const;
};

// The records part's cipher; apply() enciphers and deciphers alike.
class ListCipher {
public:
    ListCipher(unsigned char const* nonce, string const& password);
    void apply(unsigned char* data, size_t length);

private:
    Rc4 rc4;
};

// The .cdb bytes of records in the order given; a non-empty password needs
// kNonceSize bytes of nonce.
zq::bytes encodeAddressList(
    vector<zq::message> const& records, string const& password, unsigned char const* nonce);

// The most a list file holds. 64 MB is what earlier versions read of a
// list. The count is what 64 MB holds of the smallest records this program
// writes of an IPv4 address and a login (an imported 1.1.1.1, admin: 64
// bytes with its size; about 100 with a password, a note and a group), so
// it refuses only files of records smaller still, which would cost memory
// out of proportion to their bytes. Reading costs time and memory in
// proportion to the list: under Wine about 15 ms of CPU and 1.3 MB for each
// 1,000 addresses, from 20,000 to a 64 MB list of 662,579
// (tools/benchmarks/address_list_korvel.py).
constexpr unsigned kMaxListAddresses = 1u << 20;
constexpr size_t kMaxListFileBytes = size_t(64) << 20;

enum class ListState {
    Empty,     // not a list (or nothing in it)
    Loaded,    // records read (possibly none)
    Locked,    // enciphered, and no password or the wrong one
    TooLarge,  // more than the most addresses (kMaxListAddresses): none kept
};

// Reads .cdb bytes (and, when importing, .kvx bytes) into records. Reading
// stops quietly at the first short or oversized record. An imported record
// keeps its session only when it lies in sessionsFolder (sessionInFolder).
// More than `most` records is TooLarge.
ListState decodeAddressList(unsigned char const* data, size_t length, string const& password, bool importing,
    vector<zq::message>& records, string const& sessionsFolder = string(), unsigned most = kMaxListAddresses);

// True when the bytes open with the password: plain lists and empty files
// always do, enciphered ones only with the right non-empty password.
bool listOpensWith(unsigned char const* data, size_t length, string const& password);

// One key/value record of an exported list.
class KeyValueRecord {
public:
    // Reads one record at pos; false when nothing could be read. An entry
    // whose key length is not below its length is skipped and counted.
    bool read(unsigned char const* data, size_t length, size_t& pos);
    size_t skipped() const { return badEntries; }
    void write(zq::bytes& out) const;

    void set(char const* key, string const& value);
    void setBool(char const* key, bool value);
    bool has(char const* key) const;
    string get(char const* key, char const* def) const;
    bool getBool(char const* key, bool def) const;
    bool empty() const { return entries.empty(); }

private:
    map<string, string, NameLess> entries;
    size_t badEntries = 0;
};

// An address record as exported: "pwd" only with passwords and Keep Password.
KeyValueRecord exportAddress(zq::message const& record, bool withPasswords);
// The .kvx bytes of records in the order given.
zq::bytes encodeExportedList(vector<zq::message> const& records, bool withPasswords);
// An address record from an exported one; false unless its "type" is "addr".
// Password is set only when the record carries "pwd".
bool importAddress(KeyValueRecord const& kv, zq::message& record);
