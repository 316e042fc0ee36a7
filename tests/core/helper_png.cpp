// helper_png IN.png OUT.rgba: decodes IN with the program's PNG reader and
// writes the raw RGBA pixels to OUT; prints "WIDTHxHEIGHT" and exits 0, or
// exits 1 when the reader refuses the image (its log lines say why).
#include <stdio.h>
#include <stdlib.h>

#include "core/png.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: helper_png IN.png OUT.rgba\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    unsigned width = 0, height = 0;
    unsigned char* pixels = loadPNG(in, width, height);
    fclose(in);
    fflush(stdout);
    if (!pixels)
        return 1;
    FILE* out = fopen(argv[2], "wb");
    size_t size = (size_t)width * height * 4;
    if (!out || fwrite(pixels, 1, size, out) != size || fclose(out) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    free(pixels);
    printf("%ux%u\n", width, height);
    return 0;
}
