// The dialog font as this Wine prefix resolves it, for the test command's
// check of the prefix, and a text's ink in it for the journeys' verdicts:
//   helper_dialogfont                   "dialog font: <family>"; exit status
//                                       1 unless it is the one expected
//   helper_dialogfont --ink DPI TEXT    "ink: <columns>" of the text drawn
//                                       alone in the font at that DPI, black
//                                       on the face colour
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qaw/gdi/dpi.h"
#include "tests/qaw/ink.h"
#include "tests/support/win/dialog_font.h"

int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], "--ink") == 0) {
        int dpi = atoi(argv[2]);
        if (dpi < 48 || dpi > 480)
            return 2;
        setDpi(dpi, dpi);
        InkAlone alone(
            argv[3], getDefaultGUIFont()->getHandle(), SysColor(COLOR_BTNFACE), SysColor(COLOR_BTNTEXT));
        printf("ink: %s\n", alone.columns.c_str());
        return 0;
    }
    string family = dialogFontFamily();
    printf("dialog font: %s\n", family.c_str());
    return family == kDialogFontFamily ? 0 : 1;
}
