#include "api/object/error.h"
#include "gen/slots/plainscreen.h"
#include "tests/support/headless.h"
#include "tests/support/program_start.h"

void startPortableTestProgram()
{
    startWithoutWindows();
    bindHeadless();
    setErrorBox(logErrorBox);
}
