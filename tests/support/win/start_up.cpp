/*
 * Installs the program seams, replaces the error box with logErrorBox, then applies the services.
 */
#include "api/object/error.h"
#include "app/main/win/seams.h"
#include "tests/support/program_start.h"

void startWindowsTestProgram()
{
    installProgramSeams();
    programServices().errorBox = logErrorBox;
    applyProgramServices();
}
