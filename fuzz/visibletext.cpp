// Texts from outside as a reader is shown them: a device's file name, a
// value in a log line. The steps cover the text exactly, the shown text never
// holds a control or a character that reorders it, and a name that passes
// the file-name check hides nothing.
#include <stddef.h>
#include <stdint.h>

#include "core/filename.h"
#include "core/visibletext.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    string text(reinterpret_cast<char const*>(data), uint32_t(size));
    for (uint32_t i = 0; i < text.size();) {
        ShownStep step = shownAt(text.c_str(), text.size(), i);
        check(step.length >= 1 && step.length <= 4 && i + step.length <= text.size());
        for (char const* e = step.escape; *e; ++e)
            check(*e > 0x20 && *e < 0x7F);
        i += step.length;
    }
    string shown = visibleText(text);
    for (uint32_t i = 0; i < shown.size();) {
        uint32_t code = static_cast<unsigned char>(shown[i]), length = 1;
        check(code >= 0x20 && code != 0x7F);
        if (code >= 0x80)
            length = utf8Sequence(shown.c_str() + i, shown.size() - i, code);
        check(length > 0 && !isControlCode(code) && !reordersText(code));
        i += length;
    }
    if (isPlainFileName(text))
        check(firstHidden(text) == kNoCharacter);
    return 0;
}
