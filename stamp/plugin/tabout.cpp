// The About box: the plug-in's picture, its version and its build date, until the
// user closes it.
#include "stamp/plugin/piframe.h"
#include "stamp/plugin/tcommands.h"
#include "stamp/plugin/tdialog.h"
#include "stamp/plugin/tresources.h"

void ShowAbout()
{
    RunStaticDialog(kAboutTemplate, kAboutVersionText, kAboutDateText, "", nullptr);
}
