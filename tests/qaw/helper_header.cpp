// A header takes one click listener: the second one stops the process.
#include <stdio.h>

#include "qaw/startup/toolkit.h"
#include "qaw/widget/header.h"

namespace {
void nothing(IEvent*) {}
}  // namespace

int main()
{
    installToolkit();
    Reference<Header> header(createHeader(string("General")));
    Reference<EventListener> first = new FunctionListener(nothing);
    Reference<EventListener> second = new FunctionListener(nothing);
    header->setListener(first);
    header->removeListener(first);
    header->setListener(second);
    printf("replaced after removal\n");
    fflush(stdout);
    header->setListener(first);
    printf("still running\n");
    fflush(stdout);
    return 0;
}
