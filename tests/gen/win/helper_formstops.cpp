// Builds the form of a type with the described fields in a plain object pane,
// which has no toolbar and is no object window, in a process of its own:
//   helper_formstops "<field>,<field>..."
// for fields that need either and must stop the program without it. Writes
// "made" once the pane exists and "used" if the form was built.
#include <string.h>

#include <string>

#include "api/form/objectpane.h"
#include "api/object/object.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/type.h"
#include "tests/support/program_start.h"

int main(int argc, char** argv)
{
    startTestProgram();
    if (argc < 2)
        return 2;
    std::string text = std::string("{path:[7,2],name:'T',c:[") + argv[1] + "]}";
    JSNodeReader reader;
    reader.feed(text.data(), uint32_t(text.size()));
    CType* type = new CType;
    type->read(reader.finish());
    type->resolve();
    char const labels[] = "{t:{}}";
    loadLabelTree(labels, uint32_t(sizeof labels - 1));
    type->setLabel(skinLookup("t"));
    Reference<IObject> object = type->createObject();
    IObjectPane* pane = createObjectPane(object.get(), kPlainLayout, false);
    Views views(unsigned(type->slots.size()));
    logStream << "made\n";
    logStream.flush();
    type->buildForm(pane, object.get(), false, views);
    logStream << "used\n";
    logStream.flush();
    return 0;
}
