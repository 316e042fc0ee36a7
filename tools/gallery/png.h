// A minimal PNG writer (8-bit RGB, one IDAT) for the gallery's screenshots.
#pragma once

#include <cstdint>

#include "core/string.h"
#include "core/vector.h"

// rgb holds width x height pixels, three bytes each, rows top to bottom.
bool writePng(string const& path, int width, int height, vector<uint8_t> const& rgb);
