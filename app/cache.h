// The description caches in the user data folder: one folder per device
// software, "<user data>\<version>-<crc>" after the device's dravens.jg,
// holding one folder per device, account and credential
// (gen/service/descriptors.h), and one per running session whose files
// serve it alone ("session~<process id>"), and their cleanup. Each cached file has a side
// file "<name>.crc"; the age of a device's folder is the age of its
// dravens.jg.crc. A process holds every folder it made for as long as it
// runs (an open mark file, ".inuse"): no clean-up of another process empties
// a folder whose files a running session reads.
#pragma once

#include <stdint.h>

#include "core/string.h"

// All cache folders together hold at most this much (files counted in whole
// kCacheBlock units, folders as one): the oldest devices' folders go first.
constexpr uint64_t kMaxCacheTotal = uint64_t(256) << 20;
constexpr uint64_t kCacheBlock = 4096;

constexpr char kSessionFolderPrefix[] = "session~";
constexpr char kInUseMark[] = ".inuse";

// The cache folder for that version and crc and the device's folder in it
// (device: a safe cache name; empty: this process's session folder), made
// when missing and held by this process; empty when there is no user data
// folder, the version is not a plain version, the device has no safe name,
// or a folder cannot be made. Before a download it makes room: the folders
// of the other devices that no process holds are trimmed so that the
// download fits under kMaxCacheTotal.
string deviceCacheFolder(string const& version, uint32_t crc, string const& device);

// A date packed as DOS packs it: year since 1980 in bits 9-15, month in
// bits 5-8, day in bits 0-4.
constexpr uint16_t packDosDate(unsigned year, unsigned month, unsigned day)
{
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

// all: removes every cache folder. Otherwise empties the device folders
// whose side file is a month old or more (today's packed date minus the
// file's, 32 or more), the session folders, every cache folder whose
// version cannot be read, and then the oldest devices' folders while the
// cache holds more than kMaxCacheTotal. A folder another running process
// holds is left as it is. today 0 takes the local date.
void cleanCache(bool all, uint16_t today = 0);
// Deletes every file in folder and its subfolders; the folders stay, and so
// does every folder another running process holds.
void removeDirectoryTree(string const& folder);
