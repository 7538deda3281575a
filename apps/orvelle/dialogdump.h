// The dialog dump: a dialog's title and every control with its id, kind, text and
// state, one line each, as `orvelle run` prints a dialog no script answers; and
// the names and quoting the dump and the script executor share.
#pragma once

#include <cstdio>
#include <string>

#include "platform/pdialog.h"

void PrintDialogState(FILE* inStream, PWindow inDialog);

// The kind as the dump and the script's messages name it ("edit", "combo", ...).
const char* ControlKindName(PControlKind inKind);
bool IsButtonKind(PControlKind inKind);
// TEXT in double quotes, its line breaks, tabs and backslashes escaped, on one line.
std::string QuotedText(const std::string& inText);
