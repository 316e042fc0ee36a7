#include "core/list.h"

#include <cstdlib>

#include "core/fatal.h"
#include "core/heap.h"

list_base::list_base() : sentinel(allocateNode(sizeof(list_node)))
{
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
}

list_base::~list_base() { heapRelease(sentinel); }

list_node* list_base::allocateNode(size_t bytes)
{
    void* p = heapAllocate(bytes);
    if (!p)
        fatalAbort("list_base::allocateNode out of memory");
    return static_cast<list_node*>(p);
}

void list_base::freeNode(list_node* node) { heapRelease(node); }

void list_base::link(list_node* pos, list_node* node)
{
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
}

void list_base::unlink(list_node* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void list_base::unlink_range(list_node* from, list_node* to)
{
    list_node* before = from->prev;
    before->next = to;
    to->prev = before;
}

void list_base::transfer(list_node* from, list_node* to, list_node* pos)
{
    if (from == to || from == pos)
        return;
    list_node* lastNode = to->prev;
    unlink_range(from, to);
    lastNode->next = pos;
    from->prev = pos->prev;
    pos->prev->next = from;
    pos->prev = lastNode;
}

size_t list_base::size() const
{
    size_t n = 0;
    for (const list_node* p = sentinel->next; p != sentinel; p = p->next)
        ++n;
    return n;
}

void list_base::reverse()
{
    list_node* p = sentinel;
    do {
        list_node* next = p->next;
        p->next = p->prev;
        p->prev = next;
        p = next;
    } while (p != sentinel);
}
