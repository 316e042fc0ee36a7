/*
 * Turns graph descriptions into slots that feed a graph model from a record. The constructor keeps
 * curve names as text; realize then swaps them for fields of the type, so it has to run before
 * addSamples, valueText or createConvertor can use a curve. A curve's value is either described
 * inside the graph and owned by it, or looked up by name and left to the type, and valueGiven
 * separates the two in cleanup and cache dropping. A box passes realize on to the graphs it owns.
 */
#include "gen/slots/graphs.h"

#include <stdlib.h>
#include <string.h>

#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/graphmodel.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "core/timer.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// A name the graph needs that the type lacks: the description is broken.
Slot* needSlot(SlotMaster* master, char const* name, int line)
{
    Slot* s = master->slot(name);
    if (!s) {
        logDescriptionError("graph: no field ", name);
        assertFailed(__FILE__, line);
    }
    return s;
}

unsigned valueSize(Slot* s)
{
    // A field without a member type counts as 0 bytes, so the size checks in addSamples skip it
    // instead of reading the record.
    member m = s->getMbr();
    return m.type ? m.type->size : 0;
}

// Samples of a list value through its accessor, each elementSize bytes.
struct SampleList {
    IArrayAccessor* accessor = nullptr;
    void const* list = nullptr;
    unsigned count = 0;

    // On a missing slot, a missing accessor or another element size, count stays 0. Calls to at()
    // are valid only for i below count, which also keeps them off a null list.
    SampleList(Slot* s, void const* record, unsigned elementSize)
    {
        accessor = s ? s->elementAccessor() : nullptr;
        // A list of other elements would be read past them.
        if (!accessor || accessor->elementSize() != elementSize)
            return;
        list = static_cast<char const*>(record) + s->offset;
        count = accessor->count(list);
    }
    template <class T> T at(unsigned i) const
    {
        T v = 0;
        accessor->elementAt(list, i, &v);
        return v;
    }
};

}  // namespace

// SGraph

SGraph::SGraph(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "bigarray")) {
            bigArray = keyFlag(c);
        } else if (jsKeyIs(k, "max")) {
            max = c->intValue(0);
        } else if (jsKeyIs(k, "offset")) {
            sampleOffset = c->intValue(0);
        } else if (jsKeyIs(k, "xoffset")) {
            readText(xoffsetName, c);
        } else if (jsKeyIs(k, "model") && c->kind == JSNode::Object) {
            // A repeated "model" key replaces the earlier slot, which is owned here and must be
            // deleted first.
            delete model;
            model = createSlotFromNode(c);
        } else if (jsKeyIs(k, "colors")) {
            // An entry without "level" gets level 0. Entries keep the order of the description;
            // nothing here sorts them.
            for (JSNode const* e = c->firstChild(); e; e = e->next) {
                JSNode const* level = e->member("level");
                JSNode const* color = e->member("color");
                levels.push_back(Level {
                    level ? level->intValue(0) : 0, parseColor(color ? color->stringValue() : nullptr)});
            }
        } else if (jsKeyIs(k, "curves")) {
            for (JSNode const* e = c->firstChild(); e; e = e->next) {
                if (e->kind != JSNode::Object)
                    continue;
                Curve curve;
                // Only the first "value" object is taken, since a second would overwrite the owned
                // pointer and leak it.
                eachKey(e, [&](char const* key, JSNode const* m) {
                    if (jsKeyIs(key, "name"))
                        readText(curve.name, m);
                    else if (jsKeyIs(key, "time"))
                        readText(curve.timeName, m);
                    else if (jsKeyIs(key, "ll"))
                        curve.ll = keyFlag(m);
                    else if (jsKeyIs(key, "value") && m->kind == JSNode::Object && !curve.value)
                        curve.value = createSlotFromNode(m);
                });
                // Ownership is settled now, because realize later fills value for named curves too
                // and the pointer alone would no longer tell who deletes it.
                curve.valueGiven = curve.value != nullptr;
                // The copy takes over the raw pointers. Curve has no destructor, so the local one
                // frees nothing when it goes out of scope.
                curves.push_back(curve);
            }
        }
    });
}

SGraph::~SGraph()
{
    // The time slots and the values found by name belong to the type and are not deleted here.
    for (Curve& c : curves) {
        free(c.name);
        free(c.timeName);
        if (c.valueGiven)
            delete c.value;
    }
    delete model;
    free(xoffsetName);
}

Color SGraph::parseColor(char const* text)
{
    Color color(0, 0, 0);
    parseHexColor(text, color);
    return color;
}

Color SGraph::curveColor(unsigned i)
{
    // Counting from 1 keeps the first curve from being black. Curve 0 gives bits 1, blue; curve 1
    // gives 2, red; curve 2 gives 3, red and blue; curve 3 gives 4, green. Curve 7 gives 8, whose
    // low three bits are clear, so it is black.
    unsigned bits = i + 1;
    return Color(bits & 2 ? 255 : 0, bits & 4 ? 255 : 0, bits & 1 ? 255 : 0);
}

void SGraph::realize(SlotMaster* master)
{
    // After this loop each curve's value points at a slot, whichever way it was described;
    // valueGiven stays as the constructor set it.
    for (Curve& c : curves) {
        if (!c.valueGiven) {
            c.value = needSlot(master, c.name ? c.name : "", __LINE__);
        } else {
            // A value given with the curve is a field of the record like
            // any other: it has storage and is read with the object.
            c.value->owner = this;
            c.value->realize(master);
        }
        if (c.timeName)
            c.time = needSlot(master, c.timeName, __LINE__);
    }
    if (xoffsetName)
        xoffset = needSlot(master, xoffsetName, __LINE__);
    if (model) {
        model->owner = this;
        model->realize(master);
    }
}

void SGraph::dropCaches()
{
    // Beyond the graph's own caches, only slots it owns are visited; fields found by name are the
    // type's.
    Slot::dropCaches();
    for (Curve& c : curves)
        if (c.valueGiven)
            c.value->dropCaches();
    if (model)
        model->dropCaches();
}

IConvertor* SGraph::createConvertor()
{
    // Without curves a graph has nothing to show as text.
    if (curves.empty() || !curves[0].value)
        return nullptr;
    // The first curve alone decides the text, however many are drawn.
    Slot* value = curves[0].value;
    Slot* shown = bigArray ? value->findSubSlot("") : value;
    IConvertor* text = shown ? shown->getConvertor() : nullptr;
    if (!text)
        return nullptr;
    // The postfix is passed on with a space in front: "ms" becomes " ms".
    if (value->postfix && value->postfix[0])
        return postfixConvertor(text, string(" ") + value->postfix);
    return text;
}

string SGraph::valueText(void const* record)
{
    IConvertor* text = getConvertor();
    if (!text || bigArray || curves.empty() || !curves[0].value)
        return string();
    // The convertor was made for the curve's value, so it gets that field's address in the record
    // and not the graph's own offset.
    return text->toString(static_cast<char const*>(record) + curves[0].value->offset);
}

void SGraph::addSamples(IGraphModel* graph, void const* record)
{
    unsigned n = graph->getSeriesCount();
    if (!bigArray) {
        // The device's uptime is the model's time scale; before the device
        // clock is known, the program's own seconds stand in.
        uint32_t now = getUptime();
        if (!now)
            now = uint32_t(timerNow() / 1000);
        // Curves beyond the model's series count are dropped, as there is no series to receive
        // them.
        for (unsigned i = 0; i < curves.size() && i < n; ++i) {
            Curve const& c = curves[i];
            // Only words the fields really hold are read.
            if (valueSize(c.value) < (c.ll ? 8u : 4u))
                continue;
            uint32_t at = now;
            // A time field smaller than 4 bytes is ignored and the sample keeps the common time
            // taken above.
            if (c.time && valueSize(c.time) >= 4)
                at = *valueIn<uint32_t>(c.time, record);
            // The value is read as 32-bit words. With ll the second word is passed as well, which
            // is why the size check asks for 8 bytes; otherwise 0 goes in its place.
            uint32_t const* v = valueIn<uint32_t>(c.value, record);
            graph->setValue(i, at, v[0], c.ll ? v[1] : 0);
        }
        return;
    }
    // Without a usable offset field the listed times are taken as they are. With a base of 1000, a
    // listed time of 5 lands at 1005.
    uint32_t base = xoffset && valueSize(xoffset) >= 4 ? *valueIn<uint32_t>(xoffset, record) : 0;
    for (unsigned i = 0; i < curves.size() && i < n; ++i) {
        // Values must be 8-byte elements and times 4-byte ones. A curve without a time list gets a
        // count of 0 and adds no samples.
        SampleList values(curves[i].value, record, 8);
        SampleList times(curves[i].time, record, 4);
        // The shorter list sets the number of points: 5 values with 3 times give 3 samples.
        unsigned count = values.count < times.count ? values.count : times.count;
        for (unsigned j = 0; j < count; ++j)
            graph->setValue(i, base + times.at<uint32_t>(j), values.at<uint64_t>(j));
    }
}

bool SGraph::shown(Skin* label)
{
    Skin* entry = labelEntry(label);
    return !hasFlag(slotFlag::kNonPublic) && !isHiddenBy(entry);
}

// SGraphBox

SGraphBox::SGraphBox(JSNode const* node)
{
    readSlotKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "graphs"))
            readSlotList(c, graphs);
    });
}

SGraphBox::~SGraphBox()
{
    for (Slot* g : graphs)
        delete g;
}

void SGraphBox::realize(SlotMaster* master)
{
    // The owner is set before the graph's own realize runs, the same order SGraph uses for its
    // curves and model.
    for (Slot* g : graphs) {
        g->owner = this;
        g->realize(master);
    }
}
