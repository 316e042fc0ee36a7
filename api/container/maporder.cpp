/*
 * Keeps the order as a doubly linked list whose neighbours are ids, not pointers. Each step from
 * an id to its links goes through the index, so an id must be in the index before enter and stay
 * there until leave returns. Slots of departed entries are chained and reused before the vector
 * grows. Linking or unlinking voids the cached positions, which the next position call recounts
 * from the head.
 */
#include "api/container/maporder.h"

#include "api/object/object.h"

void MapOrder::enter(ObjectIndex::Place at, unsigned id, unsigned before)
{
    // The slot goes in first: link finds the new entry's links through the index.
    objects.setSlot(at, takeLinks());
    link(id, before);
}

void MapOrder::leave(ObjectIndex::Place at, unsigned id)
{
    // Unlinking comes first, since giveLinks overwrites next with the free chain.
    unlink(id);
    giveLinks(objects.slot(at));
}

bool MapOrder::moveBefore(ObjectIndex::Place at, unsigned id, unsigned next)
{
    if (next == id || linksAt(at).next == next)
        return false;
    unlink(id);
    link(id, next);
    return true;
}

void MapOrder::clear()
{
    links.clear();
    freeLinks = kNoKey;
    head = tail = kNoKey;
    indexesValid = false;
}

unsigned MapOrder::takeNext(IObject* object)
{
    unsigned* kept = keptNext.get(object);
    if (!kept)
        return kNoKey;
    unsigned next = *kept;
    keptNext.erase(object);
    return next;
}

unsigned MapOrder::takeLinks()
{
    if (freeLinks == kNoKey) {
        links.push_back(Links());
        return unsigned(links.size() - 1);
    }
    unsigned slot = freeLinks;
    freeLinks = links[slot].next;
    links[slot] = Links();
    return slot;
}

void MapOrder::giveLinks(unsigned slot)
{
    links[slot].next = freeLinks;
    freeLinks = slot;
}

void MapOrder::link(unsigned id, unsigned before)
{
    Links* e = &linksOf(id);
    ObjectIndex::Place at = before == kNoKey ? objects.none() : objects.find(before);
    Links* b = at != objects.none() ? &linksAt(at) : nullptr;
    // A successor not in the index counts as none: the entry goes last.
    if (!b) {
        e->prev = tail;
        e->next = kNoKey;
        if (tail != kNoKey)
            linksOf(tail).next = id;
        else
            head = id;
        tail = id;
    } else {
        // Linking 7 before 9 in 5, 9: 7 takes 9's old prev, 5, before 9's prev becomes 7.
        e->next = before;
        e->prev = b->prev;
        if (b->prev != kNoKey)
            linksOf(b->prev).next = id;
        else
            head = id;
        b->prev = id;
    }
    indexesValid = false;
}

void MapOrder::unlink(unsigned id)
{
    Links* e = &linksOf(id);
    if (e->prev != kNoKey)
        linksOf(e->prev).next = e->next;
    else
        head = e->next;
    if (e->next != kNoKey)
        linksOf(e->next).prev = e->prev;
    else
        tail = e->prev;
    e->prev = e->next = kNoKey;
    indexesValid = false;
}

unsigned MapOrder::position(unsigned id)
{
    if (!indexesValid) {
        unsigned index = 0;
        for (unsigned at = head; at != kNoKey;) {
            Links& e = linksOf(at);
            e.index = index++;
            at = e.next;
        }
        indexesValid = true;
    }
    return linksOf(id).index;
}

void MapOrder::appendIds(vector<unsigned>& out)
{
    for (unsigned id = head; id != kNoKey; id = linksOf(id).next)
        out.push_back(id);
}
