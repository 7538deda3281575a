// Previews: a front end that can show what a dialog's OK would do, without doing
// it, asks the dialog with kPMPreview.
//  - lParam 0: whether the dialog has a preview; it answers 1 when it has.
//  - lParam a document (the front end's scratch copy, as intptr_t): the dialog does
//    to that document what its OK would do to its own, as its controls stand now,
//    changes nothing else (its own document, its settings, its files) and answers 1.
// A dialog without a preview answers 0, as to any message it does not know.
#pragma once

#include "platform/pdialog.h"

inline constexpr uint32_t kPMPreview = kPMUser + 0x50;
