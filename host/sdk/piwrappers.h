// The plug-in's side of the boundary: the imported table pointers and thin inline
// wrappers named as the operations, so that plug-in code reads
// CosNewInteger(theDoc, false, 3) and the call goes through the imported Cos table.
#pragma once

#include "aserrors.h"
#include "asexcept.h"
#include "ashft.h"

extern CoreHFTRec* gCoreHFT;
extern AcroSupportHFTRec* gAcroSupportHFT;
extern CosHFTRec* gCosHFT;
extern PDModelHFTRec* gPDModelHFT;
extern AcroViewHFTRec* gAcroViewHFT;
extern WinHFTRec* gWinHFT;

// The host's handle for this plug-in (word 1 of the setup record), for
// ASCallbackCreate and menu items; tests that link the plug-in code set it themselves.
extern ASExtension gExtensionID;

// Versions actually imported (0 while a table is not imported).
extern ASVersion gAcroSupportVersion;
extern ASVersion gCosVersion;
extern ASVersion gPDModelVersion;
extern ASVersion gAcroViewVersion;
extern ASVersion gWinVersion;

#define ORV_WRAP_CORE(ret, name, params, args) inline ret name params { return gCoreHFT->name args; }
#define ORV_WRAP_ACROSUPPORT(ret, name, params, args) inline ret name params { return gAcroSupportHFT->name args; }
#define ORV_WRAP_COS(ret, name, params, args) inline ret name params { return gCosHFT->name args; }
#define ORV_WRAP_PDMODEL(ret, name, params, args) inline ret name params { return gPDModelHFT->name args; }
#define ORV_WRAP_ACROVIEW(ret, name, params, args) inline ret name params { return gAcroViewHFT->name args; }
#define ORV_WRAP_WIN(ret, name, params, args) inline ret name params { return gWinHFT->name args; }

// ASRaise never returns: the wrapper makes sure of it even if a host returned.
#define ORV_WRAP_CORE_EXCEPT_RAISE(ret, name, params, args) ORV_WRAP_CORE_##name(ret, name, params, args)
#define ORV_WRAP_CORE_ASExtensionMgrGetHFT ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASAtomFromString ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASAtomExistsForString ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASAtomGetString ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASCallbackCreate ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASCallbackDestroy ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASGetExceptionErrorCode ORV_WRAP_CORE
#define ORV_WRAP_CORE_ASRaise(ret, name, params, args)                                    \
    [[noreturn]] inline void ASRaise(ASErrorCode inError)                                 \
    {                                                                                     \
        gCoreHFT->ASRaise(inError);                                                       \
        throw ASException(inError);                                                       \
    }

ORV_CORE_PROCS(ORV_WRAP_CORE_EXCEPT_RAISE)
ORV_ACROSUPPORT_PROCS(ORV_WRAP_ACROSUPPORT)
ORV_COS_PROCS(ORV_WRAP_COS)
ORV_PDMODEL_PROCS(ORV_WRAP_PDMODEL)
ORV_ACROVIEW_PROCS(ORV_WRAP_ACROVIEW)
ORV_WIN_PROCS(ORV_WRAP_WIN)

// For code that links the plug-in's sources directly instead of loading the module
// (tests, benchmarks, the CLI's own reading of stamp files): every table taken from
// the host's core table at its newest version. False when one is not offered.
bool PIImportNewestTables(HFT inCoreHFT);

// Typed helper so call sites do not spell the cast to the generic procedure type.
template <typename TProc>
inline ASCallback ASCallbackCreateProto(ASExtension inExtension, TProc inProc)
{
    return ASCallbackCreate(inExtension, reinterpret_cast<ASProc>(inProc));
}
