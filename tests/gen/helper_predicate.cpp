// Reads the description object given as the first argument into a predicate
// and tests it once with no value: the tests run it for descriptions that
// must stop the program.
#include <cstdio>
#include <cstring>

#include "core/stream.h"
#include "gen/predicate.h"
#include "gen/reader.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    JSNodeReader reader;
    reader.feed(argv[1], uint32_t(strlen(argv[1])));
    JSNode const* root = reader.finish();
    JSNode const* node = root;
    logStream << "reading\n";
    logStream.flush();
    Predicate* p = createPredicate(node);
    logStream << "read\n";
    logStream.flush();
    bool result = p->test(nullptr);
    logStream << "tested " << (result ? "true" : "false") << "\n";
    logStream.flush();
    delete p;
    return 0;
}
