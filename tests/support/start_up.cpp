#include "api/object/error.h"
#include "gen/slots/factory.h"
#include "tests/support/program_start.h"

void startPortableTestProgram()
{
    installSlotKinds();
    setErrorBox(logErrorBox);
}
