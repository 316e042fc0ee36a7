// Cost of an object form of 60 fields of mixed kinds, run as a Windows
// program (under Wine):
//
// 1. Opening: the views made, their captions and inputs placed in a field
//    pane on a shown window, loaded from the record and laid out.
// 2. A keystroke in one text field followed by validating the whole form, as
//    an object window does to colour its captions and enable OK; with every
//    field valid, and with every field invalid (the worst case: each one is
//    asked for a background check and the first one reports its error).
// 3. The same keystroke and validation with the window repainted.
//
// Usage: bench_win_form [runs=N] [keys=N] [only=K]   (other key=value options are ignored)
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "api/connection/win/platform.h"
#include "api/object/object.h"
#include "api/form/objectform.h"
#include "core/convert/convertor.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "qaw/view/factories.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/textedit.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

constexpr unsigned kFields = 60;

// The record: one member per field.
struct Record : IObject {
    IPacker* getPacker() override { return nullptr; }
    uint32_t numbers[kFields];
    string texts[kFields];
    unsigned ids[kFields];
    bool flags[kFields];
    unsigned char bytes[kFields];
    NumberPair pairs[kFields];
};

char const* kNames[] = {"ether1", "ether2", "bridge", "wlan1", "vlan10", nullptr};

struct Form {
    Reference<IObjectForm> form;
    Reference<FieldPane> pane;
    ITextEdit* typed = nullptr;
};

// Twelve kinds in turn; the first field is the text field that is typed in.
// With only=K (0 to 11) every field is of kind K: the cost of each kind.
unsigned onlyKind = 12;

void build(Form& out, Record* record, IWindow* host, bool invalid)
{
    Reference<IConvertor> number = unsignedConvertor(invalid ? 70000 : 0, 65535);
    Reference<IConvertor> text = textConvertor(invalid ? 100 : 0, 0xFFFFFFFF, false);
    Reference<IEnum> names = createEnum(kNames);
    out.form = createObjectViews(record, nullptr);
    out.pane = createFieldPane(true);
    host->add(out.pane);
    for (unsigned i = 0; i < kFields; ++i) {
        char label[16];
        snprintf(label, sizeof label, "Field %u", i);
        string name(label);
        IView* v = nullptr;
        switch (onlyKind < 12 ? onlyKind : i % 12) {
        case 0:
            v = textView(name, &record->numbers[i], number, 6, 1);
            break;
        case 1:
            v = textView(name, &record->texts[i], text, 12, 1);
            break;
        case 2:
            v = observableTextView(name, &record->texts[i], text, 12);
            break;
        case 3:
            v = maskedTextView(name, &record->texts[i]);
            break;
        case 4:
            v = passwordView(name, &record->texts[i], text);
            break;
        case 5:
            v = checkedTextView(name, &record->texts[i], text, names, true, 10, true);
            break;
        case 6:
            v = enumView(name, &record->ids[i], names, false, false);
            break;
        case 7:
            v = checkBoxView(name, &record->flags[i]);
            break;
        case 8:
            v = radioView(name, &record->ids[i], names, false);
            break;
        case 9:
            v = smallSetView(name, &record->pairs[i], names, false, 0, false);
            break;
        case 10:
            v = notView(&record->bytes[i], textView(name, &record->numbers[i], number, 6, 1));
            break;
        default:
            v = defaultableTextView(name, &record->numbers[i], number, 6);
            break;
        }
        out.form->add(nullptr, v);
        IWindow* caption = v->createLabel();
        IWindow* input = v->createWindow(caption);
        if (isFullRowMarker(input))
            out.pane->addFullRowAfter(caption, nullptr);
        else
            out.pane->addRowAfter(caption, input, nullptr, nullptr);
        if (i == 0)
            out.typed = static_cast<ITextEdit*>(input);
    }
    out.form->load();
    out.pane->setBounds(nullptr, Rect(0, 0, 600, 700), 0);
    out.pane->layout();
}

void fill(Record* r)
{
    for (unsigned i = 0; i < kFields; ++i) {
        r->numbers[i] = 1000 + i;
        r->texts[i] = string("value");
        r->ids[i] = i % 5;
        r->flags[i] = i % 2;
        r->bytes[i] = 0;
        r->pairs[i] = NumberPair {0x5, 0x2};
    }
}

// Milliseconds to open the form: median over runs.
double openTime(IWindow* host, Record* record, unsigned runs)
{
    std::vector<double> times;
    for (unsigned r = 0; r <= runs; ++r) {
        Form f;
        double t0 = bench::now();
        build(f, record, host, false);
        UpdateWindow(host->getHandle());
        double t = bench::now() - t0;
        host->remove(f.pane);
        f.pane->destroy();
        if (r)
            times.push_back(t * 1e3);
    }
    return bench::median(times);
}

// Microseconds per keystroke and validation: median over runs of `keys`
// keystrokes each (a digit, then a Backspace, so the text stays short).
double perKey(IWindow* host, Form& f, unsigned runs, unsigned keys, bool repaint)
{
    f.typed->requestFocus();
    HWND focus = GetFocus();
    std::vector<double> times;
    string title, text;
    for (unsigned r = 0; r <= runs; ++r) {
        double t0 = bench::now();
        for (unsigned k = 0; k < keys; ++k) {
            SendMessageA(focus, WM_CHAR, (k & 1) ? 8 : '7', 1);
            f.form->validate(title, text);
            f.typed->requestFocus();
            if (repaint)
                UpdateWindow(host->getHandle());
        }
        if (r)
            times.push_back((bench::now() - t0) / keys * 1e6);
    }
    return bench::median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = bench::option(argc, argv, "runs", 7);
    unsigned keys = bench::option(argc, argv, "keys", 400);
    Reference<bench::Host> host(new bench::Host);
    host->create(nullptr);
    host->setBounds(nullptr, Rect(0, 0, 600, 700), 0);
    Reference<Record> record(new Record);
    fill(record);

    onlyKind = bench::option(argc, argv, "only", 12);
    double open = openTime(host, record, runs);

    Form valid;
    build(valid, record, host, false);
    double validKey = perKey(host, valid, runs, keys, false);
    double validPaint = perKey(host, valid, runs, keys / 4, true);
    host->remove(valid.pane);
    valid.pane->destroy();

    Form invalid;
    build(invalid, record, host, true);
    double invalidKey = perKey(host, invalid, runs, keys, false);
    host->remove(invalid.pane);
    invalid.pane->destroy();

    fprintf(stderr, "open a form of %u mixed fields (make, place, load, lay out): %.1f ms\n", kFields, open);
    fprintf(stderr, "keystroke + validate, every field valid:                    %.0f us\n", validKey);
    fprintf(stderr, "keystroke + validate + repaint, every field valid:          %.0f us\n", validPaint);
    fprintf(stderr, "keystroke + validate, every field invalid (worst case):     %.0f us\n", invalidKey);
    host->destroy();
    return 0;
}
