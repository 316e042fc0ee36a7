#pragma once
// The program's own PNG reader: 8-bit RGBA, non-interlaced images only.
// Icon sheets come from the device, so every size read from the file is
// bounded here before it is used.

#include <stddef.h>
#include <stdio.h>

// Largest image the reader accepts. The biggest sheet in use is 32 icons of
// 32 pixels a row, so these leave ample room while keeping the buffers of a
// hostile header small.
const unsigned kPngMaxWidth = 8192;
const unsigned kPngMaxHeight = 65536;
const size_t kPngMaxImageBytes = 64u << 20;
// PNG chunk lengths are 31-bit by definition.
const unsigned kPngMaxChunkLength = 0x7FFFFFFFu;

// Decodes the image in `file` (read from its current position). Answers a
// buffer of width x height x 4 bytes (R, G, B, A per pixel, rows top to
// bottom), to be freed with free(), or null after logging the reason.
// width and height are set as soon as the header has been read.
unsigned char* loadPNG(FILE* file, unsigned& width, unsigned& height);

// Top-left pixel of icon `index` in a sheet of 32 icons a row, each
// iconSize pixels square. False when the icon does not lie wholly inside the
// sheet (negative indexes, rows past the end, and a last row cut short by a
// sheet whose height is not a multiple of the icon size).
bool spriteOrigin(
    int index, unsigned iconSize, unsigned sheetWidth, unsigned sheetHeight, unsigned& x, unsigned& y);
