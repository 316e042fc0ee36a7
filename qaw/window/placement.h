// The main window's placement from and to the base settings message.
#pragma once

#include "core/geometry.h"
#include "core/string.h"

void loadAllSettings(Point const& position);
void storeAllSettings();
// The user maximized the main window: a maximized placement that it opened
// in its normal place instead is not kept for it any longer.
void mainWindowMaximized();

// storeAllSettings, then writeSettings (qaw/persist/settings.h) with the main
// window as the owner of any prompt. False when the file was not written,
// with why as writeSettings gives it (empty when there was no file to write).
bool saveSettings(string const& fileName, string* why = nullptr);
