// The table-data face of a map: every row operation forwards to the map's
// own, elements being its objects.
#pragma once

#include "api/container/objectmap.h"

class MapRows : public ITableData {
public:
    void* find(unsigned key) override { return rowsOf()->getObject(key); }
    unsigned keyOf(void* element) override { return rowsOf()->getId(object(element)); }
    unsigned nextKey(void* element) override { return rowsOf()->nextId(object(element)); }
    unsigned getParentKey(void* element) override { return rowsOf()->parentId(object(element)); }
    int getPosition(void* element) override { return int(rowsOf()->position(object(element))); }
    unsigned count() override { return rowsOf()->getObjectCount(); }
    string getNotice(bool* showAll) override { return rowsOf()->getErrorText(showAll); }
    void showAll() override { rowsOf()->clearView(); }
    void getRowStyle(void* element, RowStyle& style) override
    {
        rowsOf()->getRowStyle(object(element), style);
    }
    string getComment(void* element) override { return rowsOf()->getComment(object(element)); }
    void getExtraLines(void* element, vector<string>& out) override
    {
        rowsOf()->getExtraLines(object(element), out);
    }

protected:
    // Asked anew on every call and used without a null check, so an implementation must return a
    // live map each time.
    virtual IGenericMap* rowsOf() = 0;

private:
    // The cast is right only for a pointer that became void* from an IObject*, as find() returns
    // it. A pointer to a derived class turned straight into void* may hold another address when
    // the class has several bases, so callers must convert to IObject* first.
    static IObject* object(void* element) { return static_cast<IObject*>(element); }
};
