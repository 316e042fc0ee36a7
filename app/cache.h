// The description caches in the user data folder: one folder per device
// software, "<user data>\<version>-<crc>" after the device's dravens.jg, and
// their cleanup. Each cached file has a side file "<name>.crc" (see
// gen/service/descriptors.h); the age of a folder is the age of its dravens.jg.crc.
#pragma once

#include <stdint.h>

#include "core/string.h"

// The cache folder for that version and crc, made when missing; empty when
// there is no user data folder, the version is not a plain version, or the
// folder cannot be made. The start-up points the descriptor lists at it.
string deviceCacheFolder(string const& version, uint32_t crc);

// A date packed as DOS packs it: year since 1980 in bits 9-15, month in
// bits 5-8, day in bits 0-4.
constexpr uint16_t packDosDate(unsigned year, unsigned month, unsigned day)
{
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

// Empties the cache folders of the user data folder: all of them, or those
// whose side file is a month old or more (today's packed date minus the
// file's, 32 or more). today 0 takes the local date.
void cleanCache(bool all, uint16_t today = 0);
// Deletes every file in folder and its subfolders; the folders stay.
void removeDirectoryTree(string const& folder);
