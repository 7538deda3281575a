#include "stamp/tstampapplyutil.h"

ASAtom AtomContents()
{
    static const ASAtom sAtom = ASAtomFromString("Contents");
    return sAtom;
}

ASAtom AtomSaveStreams()
{
    static const ASAtom sAtom = ASAtomFromString("SaveStreams");
    return sAtom;
}

ASAtom AtomUndoLevel()
{
    static const ASAtom sAtom = ASAtomFromString("UndoLevel");
    return sAtom;
}

ASAtom AtomLength()
{
    static const ASAtom sAtom = ASAtomFromString("Length");
    return sAtom;
}
