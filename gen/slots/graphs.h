// Graphs in object forms: "graph" draws curves of the shown object's values
// (samples added on each refresh, or a whole sample array the object holds),
// "graphbox" stacks several graphs.
#pragma once

#include <stdint.h>

#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "gen/type/slot.h"

class IGraphModel;

class SGraph : public WithViews<SGraph, Slot> {
public:
    struct Curve {
        char* name = nullptr;
        Slot* value = nullptr;  // owned when given
        bool valueGiven = false;
        char* timeName = nullptr;
        Slot* time = nullptr;  // the type's
        bool ll = false;
    };
    struct Level {
        uint32_t level;
        Color color;
    };

    SGraph() {}
    explicit SGraph(JSNode const* node);
    ~SGraph() override;

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    IConvertor* createConvertor() override;
    string valueText(void const* record) override;

    // A sliding model's new samples from the record: one per curve at its
    // time (the device uptime without a time field), or with "bigarray"
    // every sample of the lists.
    void addSamples(IGraphModel* model, void const* record);
    // The colour of curve i: bits of i + 1, bit 1 red, bit 2 green, bit 0 blue.
    static Color curveColor(unsigned i);
    // "#RRGGBB", else black.
    static Color parseColor(char const* text);

    bool bigArray = false;
    vector<Curve> curves;
    vector<Level> levels;
    uint32_t max = 0;
    Slot* model = nullptr;      // owned
    uint32_t sampleOffset = 0;  // "offset": first sample index of the array model
    char* xoffsetName = nullptr;
    Slot* xoffset = nullptr;

    // Whether a form shows the graph.
    bool shown(Skin* label);
};

class SGraphBox : public WithViews<SGraphBox, Slot> {
public:
    SGraphBox() {}
    explicit SGraphBox(JSNode const* node);
    ~SGraphBox() override;

    void realize(SlotMaster* master) override;

    vector<Slot*> graphs;  // owned
};
