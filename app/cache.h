// The description caches in the user data folder: one folder per device
// software, "<user data>\<version>-<crc>" after the device's dravens.jg,
// holding one folder per device (gen/service/descriptors.h), and their
// cleanup. Each cached file has a side file "<name>.crc"; the age of a
// device's folder is the age of its dravens.jg.crc.
#pragma once

#include <stdint.h>

#include "core/string.h"

// All cache folders together hold at most this much (files counted in whole
// kCacheBlock units, folders as one): the oldest devices' folders go first.
constexpr uint64_t kMaxCacheTotal = uint64_t(256) << 20;
constexpr uint64_t kCacheBlock = 4096;

// The cache folder for that version and crc and the device's folder in it
// (device: a safe cache name), made when missing; empty when there is no
// user data folder, the version is not a plain version, the device has no
// safe name, or a folder cannot be made. Before a download it makes room:
// the other devices' folders are trimmed so that the download fits under
// kMaxCacheTotal.
string deviceCacheFolder(string const& version, uint32_t crc, string const& device);

// A date packed as DOS packs it: year since 1980 in bits 9-15, month in
// bits 5-8, day in bits 0-4.
constexpr uint16_t packDosDate(unsigned year, unsigned month, unsigned day)
{
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

// all: removes every cache folder. Otherwise empties the device folders
// whose side file is a month old or more (today's packed date minus the
// file's, 32 or more), every cache folder whose version cannot be read, and
// then the oldest devices' folders while the cache holds more than
// kMaxCacheTotal. today 0 takes the local date.
void cleanCache(bool all, uint16_t today = 0);
// Deletes every file in folder and its subfolders; the folders stay.
void removeDirectoryTree(string const& folder);
