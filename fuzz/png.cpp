// The PNG reader on arbitrary bytes: icon sheets come from the device.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/png.h"
#include "core/stream.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool quiet = [] {
        static stringbuf sink(stringbuf::out);
        logStream.rdbuf(&sink);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    unsigned width = 0, height = 0;
    unsigned char* pixels = loadPNG(file, width, height);
    fclose(file);
    if (pixels) {
        // Touch every byte so the sanitizers see reads past the buffer.
        size_t bytes = (size_t)width * height * 4;
        volatile unsigned sum = 0;
        for (size_t i = 0; i < bytes; ++i)
            sum = sum + pixels[i];
        unsigned x, y;
        for (int index = -1; index < 70; ++index)
            spriteOrigin(index, width / 32, width, height, x, y);
        free(pixels);
    }
    return 0;
}
