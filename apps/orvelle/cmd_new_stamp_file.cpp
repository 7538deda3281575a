// `orvelle new-stamp-file [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE]`:
// the Parameter File dialog on a new stamp file, answered by the script; without
// one its state is printed and it is cancelled. With a document, its Stamp button
// stamps that document.
#include "apps/orvelle/cli.h"
#include "apps/orvelle/uiscript.h"

static int RunNewStampFile(TCliArgs& ioArgs)
{
    return RunStampFileCommand(ioArgs, "KWEL:DoNewStampFile", false);
}

static TCliRegistrar gCliRegistrarNewStampFile(
    "new-stamp-file", "new-stamp-file [IN.pdf] [-o OUT.pdf | --in-place] [--ui-script FILE] [--quiet]",
    RunNewStampFile);
