// The host's function tables, each as one list of procedures:
//     X(return type, name, (parameters), (arguments))
// The same lists make the table layouts (ashft.h), the plug-in's call wrappers
// (piwrappers.h) and the host's implementation tables, so the three cannot drift.
#pragma once

#include "astypes.h"

// The core table, handed over at load (version 0x20000).
#define ORV_CORE_PROCS(X)                                                                 \
    X(HFT, ASExtensionMgrGetHFT, (ASAtom inTableName, ASVersion inVersion), (inTableName, inVersion)) \
    X(ASAtom, ASAtomFromString, (const char* inName), (inName))                           \
    X(ASAtom, ASAtomExistsForString, (const char* inName), (inName))                      \
    X(const char*, ASAtomGetString, (ASAtom inAtom), (inAtom))                            \
    X(ASCallback, ASCallbackCreate, (ASExtension inExtension, ASProc inProc), (inExtension, inProc)) \
    X(void, ASCallbackDestroy, (ASCallback inCallback), (inCallback))                     \
    X(void, ASRaise, (ASErrorCode inError), (inError))                                    \
    X(ASErrorCode, ASGetExceptionErrorCode, (void), ())

// AcroSupport: file system, path names, files, memory streams, memory, configuration.
#define ORV_ACROSUPPORT_PROCS(X)                                                          \
    X(ASFileSys, ASGetDefaultFileSys, (void), ())                                         \
    X(ASPathName, ASFileSysCreatePathName, (ASFileSys inFileSys, ASAtom inPathSpecType, const void* inPathSpec, const void* inMustBeZero), (inFileSys, inPathSpecType, inPathSpec, inMustBeZero)) \
    X(ASPathName, ASFileSysCopyPathName, (ASFileSys inFileSys, ASPathName inPath), (inFileSys, inPath)) \
    X(void, ASFileSysReleasePath, (ASFileSys inFileSys, ASPathName inPath), (inFileSys, inPath)) \
    X(char*, ASFileSysDIPathFromPath, (ASFileSys inFileSys, ASPathName inPath, ASPathName inRelativeTo), (inFileSys, inPath, inRelativeTo)) \
    X(char*, ASFileSysDisplayStringFromPath, (ASFileSys inFileSys, ASPathName inPath), (inFileSys, inPath)) \
    X(ASPathName, ASPathFromPlatformPath, (const void* inPlatformPath), (inPlatformPath)) \
    X(ASErrorCode, ASFileSysOpenFile, (ASFileSys inFileSys, ASPathName inPath, ASUns16 inMode, ASFile* outFile), (inFileSys, inPath, inMode, outFile)) \
    X(ASTCount, ASFileRead, (ASFile inFile, char* outBuffer, ASTCount inCount), (inFile, outBuffer, inCount)) \
    X(ASTCount, ASFileWrite, (ASFile inFile, const char* inBuffer, ASTCount inCount), (inFile, inBuffer, inCount)) \
    X(void, ASFileSetPos, (ASFile inFile, ASFilePos inPos), (inFile, inPos))              \
    X(ASFilePos, ASFileGetPos, (ASFile inFile), (inFile))                                 \
    X(ASFilePos, ASFileGetEOF, (ASFile inFile), (inFile))                                 \
    X(void, ASFileSetEOF, (ASFile inFile, ASFilePos inPos), (inFile, inPos))              \
    X(void, ASFileFlush, (ASFile inFile), (inFile))                                       \
    X(ASErrorCode, ASFileClose, (ASFile inFile), (inFile))                                \
    X(ASPathName, ASFileAcquirePathName, (ASFile inFile), (inFile))                       \
    X(ASStm, ASMemStmRdOpen, (const char* inData, ASSize_t inLength), (inData, inLength)) \
    X(void, ASStmClose, (ASStm inStream), (inStream))                                     \
    X(void*, ASmalloc, (ASSize_t inSize), (inSize))                                       \
    X(void*, ASrealloc, (void* inBlock, ASSize_t inSize), (inBlock, inSize))              \
    X(void, ASfree, (void* inBlock), (inBlock))                                           \
    X(void*, ASGetConfiguration, (ASAtom inKey), (inKey))                                 \
    X(char*, ASGetErrorString, (ASErrorCode inError, char* outBuffer, ASSize_t inBufferSize), (inError, outBuffer, inBufferSize))

// Cos: low-level objects.
#define ORV_COS_PROCS(X)                                                                  \
    X(CosObj, CosNewNull, (void), ())                                                     \
    X(CosObj, CosNewInteger, (CosDoc inDoc, ASBool inIndirect, ASInt32 inValue), (inDoc, inIndirect, inValue)) \
    X(CosObj, CosNewBoolean, (CosDoc inDoc, ASBool inIndirect, ASBool inValue), (inDoc, inIndirect, inValue)) \
    X(CosObj, CosNewName, (CosDoc inDoc, ASBool inIndirect, ASAtom inName), (inDoc, inIndirect, inName)) \
    X(CosObj, CosNewString, (CosDoc inDoc, ASBool inIndirect, const char* inBytes, ASTCount inLength), (inDoc, inIndirect, inBytes, inLength)) \
    X(CosObj, CosNewArray, (CosDoc inDoc, ASBool inIndirect, ASTCount inRoom), (inDoc, inIndirect, inRoom)) \
    X(CosObj, CosNewDict, (CosDoc inDoc, ASBool inIndirect, ASTCount inRoom), (inDoc, inIndirect, inRoom)) \
    X(CosObj, CosNewStream, (CosDoc inDoc, ASBool inIndirect, ASStm inStream, ASInt32 inSourceStart, ASBool inSourceIsEncoded, CosObj inAttributes, CosObj inEncodeParms, ASInt32 inSourceLength), (inDoc, inIndirect, inStream, inSourceStart, inSourceIsEncoded, inAttributes, inEncodeParms, inSourceLength)) \
    X(void, CosObjDestroy, (CosObj inObj), (inObj))                                       \
    X(CosType, CosObjGetType, (CosObj inObj), (inObj))                                    \
    X(ASBool, CosObjIsIndirect, (CosObj inObj), (inObj))                                  \
    X(ASBool, CosObjEqual, (CosObj inObj1, CosObj inObj2), (inObj1, inObj2))              \
    X(CosDoc, CosObjGetDoc, (CosObj inObj), (inObj))                                      \
    X(ASInt32, CosIntegerValue, (CosObj inObj), (inObj))                                  \
    X(ASBool, CosBooleanValue, (CosObj inObj), (inObj))                                   \
    X(ASAtom, CosNameValue, (CosObj inObj), (inObj))                                      \
    X(const char*, CosStringValue, (CosObj inObj, ASTCount* outLength), (inObj, outLength)) \
    X(CosObj, CosDictGet, (CosObj inDict, ASAtom inKey), (inDict, inKey))                 \
    X(void, CosDictPut, (CosObj inDict, ASAtom inKey, CosObj inValue), (inDict, inKey, inValue)) \
    X(void, CosDictRemove, (CosObj inDict, ASAtom inKey), (inDict, inKey))                \
    X(ASBool, CosDictKnown, (CosObj inDict, ASAtom inKey), (inDict, inKey))               \
    X(CosObj, CosArrayGet, (CosObj inArray, ASTCount inIndex), (inArray, inIndex))        \
    X(void, CosArrayPut, (CosObj inArray, ASTCount inIndex, CosObj inValue), (inArray, inIndex, inValue)) \
    X(void, CosArrayInsert, (CosObj inArray, ASTCount inPosition, CosObj inValue), (inArray, inPosition, inValue)) \
    X(void, CosArrayRemove, (CosObj inArray, CosObj inValue), (inArray, inValue))         \
    X(ASTCount, CosArrayLength, (CosObj inArray), (inArray))                              \
    X(CosObj, CosStreamDict, (CosObj inStream), (inStream))                               \
    X(CosObj, CosDocGetInfoDict, (CosDoc inDoc), (inDoc))                                 \
    X(CosObj, CosDocGetRoot, (CosDoc inDoc), (inDoc))

// PDModel: documents, pages, fonts.
#define ORV_PDMODEL_PROCS(X)                                                              \
    X(PDDoc, PDDocOpen, (ASPathName inPath, ASFileSys inFileSys, void* inAuthProc, ASBool inDoRepair), (inPath, inFileSys, inAuthProc, inDoRepair)) \
    X(PDDoc, PDDocCreate, (void), ())                                                     \
    X(PDPage, PDDocCreatePage, (PDDoc inDoc, ASInt32 inAfterPage, ASFixedRect inMediaBox), (inDoc, inAfterPage, inMediaBox)) \
    X(void, PDDocSave, (PDDoc inDoc, ASUns32 inSaveFlags, ASPathName inPath, ASFileSys inFileSys, ASProgressMonitor inMonitor, void* inMonitorData), (inDoc, inSaveFlags, inPath, inFileSys, inMonitor, inMonitorData)) \
    X(void, PDDocClose, (PDDoc inDoc), (inDoc))                                           \
    X(ASInt32, PDDocGetFlags, (PDDoc inDoc), (inDoc))                                     \
    X(void, PDDocSetFlags, (PDDoc inDoc, ASInt32 inFlags), (inDoc, inFlags))              \
    X(void, PDDocClearFlags, (PDDoc inDoc, ASInt32 inFlags), (inDoc, inFlags))            \
    X(ASInt32, PDDocGetPermissions, (PDDoc inDoc), (inDoc))                               \
    X(ASInt32, PDDocGetNumPages, (PDDoc inDoc), (inDoc))                                  \
    X(PDPage, PDDocAcquirePage, (PDDoc inDoc, ASInt32 inPageIndex), (inDoc, inPageIndex)) \
    X(void, PDPageRelease, (PDPage inPage), (inPage))                                     \
    X(PDDoc, PDPageGetDoc, (PDPage inPage), (inPage))                                     \
    X(ASInt32, PDPageGetNumber, (PDPage inPage), (inPage))                                \
    X(CosObj, PDPageGetCosObj, (PDPage inPage), (inPage))                                 \
    X(void, PDPageGetCropBox, (PDPage inPage, ASFixedRect* outBox), (inPage, outBox))     \
    X(void, PDPageGetMediaBox, (PDPage inPage, ASFixedRect* outBox), (inPage, outBox))    \
    X(ASInt32, PDPageGetRotate, (PDPage inPage), (inPage))                                \
    X(void, PDPageGetDefaultMatrix, (PDPage inPage, ASFixedMatrix* outMatrix), (inPage, outMatrix)) \
    X(void, PDPageAddCosResource, (PDPage inPage, const char* inResType, const char* inResName, CosObj inResource), (inPage, inResType, inResName, inResource)) \
    X(void, PDPageAddCosContents, (PDPage inPage, CosObj inContents), (inPage, inContents)) \
    X(void, PDPageNotifyContentsDidChange, (PDPage inPage), (inPage))                     \
    X(void, PDPageEnumResources, (PDPage inPage, PDResourceEnumMonitor inMonitor, void* inClientData), (inPage, inMonitor, inClientData)) \
    X(void, PDDocEnumFonts, (PDDoc inDoc, ASInt32 inFirstPage, ASInt32 inLastPage, ASCallback inEnumProc, void* inClientData, ASProgressMonitor inMonitor, void* inMonitorData), (inDoc, inFirstPage, inLastPage, inEnumProc, inClientData, inMonitor, inMonitorData)) \
    X(PDFont, PDFontFromCosObj, (CosObj inFontDict), (inFontDict))                        \
    X(ASTCount, PDFontGetName, (PDFont inFont, char* outBuffer, ASTCount inBufferSize), (inFont, outBuffer, inBufferSize)) \
    X(CosObj, PDFontGetCosObj, (PDFont inFont), (inFont))                                 \
    X(void, PDFontGetWidths, (PDFont inFont, ASInt16* outWidths), (inFont, outWidths))    \
    X(void, PDFontGetMetrics, (PDFont inFont, PDFontMetrics* outMetrics, ASSize_t inSize), (inFont, outMetrics, inSize)) \
    X(ASTCount, PDDocGetInfo, (PDDoc inDoc, const char* inKey, char* outBuffer, ASTCount inBufferSize), (inDoc, inKey, outBuffer, inBufferSize)) \
    X(ASFile, PDDocGetFile, (PDDoc inDoc), (inDoc))                                       \
    X(CosDoc, PDDocGetCosDoc, (PDDoc inDoc), (inDoc))                                     \
    X(ASInt32, PDDocGetPDFAClaim, (PDDoc inDoc, char* outConformance, ASTCount inSize), (inDoc, outConformance, inSize)) \
    X(ASBool, PDDocWantsStampReport, (PDDoc inDoc), (inDoc))                              \
    X(void, PDDocReportStamp, (PDDoc inDoc, const PDStampReportRec* inReport), (inDoc, inReport)) \
    X(ASBool, PDPageContentIsBalanced, (PDPage inPage), (inPage))

// AcroView: the viewer: documents, menus, notifications, progress, cursors, idle, windows, alerts.
#define ORV_ACROVIEW_PROCS(X)                                                             \
    X(AVDoc, AVAppGetActiveDoc, (void), ())                                               \
    X(PDDoc, AVDocGetPDDoc, (AVDoc inDoc), (inDoc))                                       \
    X(AVPageView, AVDocGetPageView, (AVDoc inDoc), (inDoc))                               \
    X(void, AVPageViewInvalidateRect, (AVPageView inView, const ASFixedRect* inRect), (inView, inRect)) \
    X(void, AVPageViewDrawNow, (AVPageView inView), (inView))                             \
    X(AVMenubar, AVAppGetMenubar, (void), ())                                             \
    X(AVMenu, AVMenubarAcquireMenuByName, (AVMenubar inMenubar, const char* inName), (inMenubar, inName)) \
    X(AVMenuItem, AVMenubarAcquireMenuItemByName, (AVMenubar inMenubar, const char* inName), (inMenubar, inName)) \
    X(AVMenuItem, AVMenuItemNew, (const char* inTitle, const char* inName, AVMenu inSubmenu, ASBool inLongMenusOnly, char inShortcut, ASUns16 inFlags, AVIcon inIcon, ASExtension inOwner), (inTitle, inName, inSubmenu, inLongMenusOnly, inShortcut, inFlags, inIcon, inOwner)) \
    X(void, AVMenuItemSetComputeEnabledProc, (AVMenuItem inItem, ASCallback inProc, void* inClientData), (inItem, inProc, inClientData)) \
    X(void, AVMenuItemSetExecuteProc, (AVMenuItem inItem, ASCallback inProc, void* inClientData), (inItem, inProc, inClientData)) \
    X(ASBool, AVMenuItemIsEnabled, (AVMenuItem inItem), (inItem))                         \
    X(void, AVMenuItemExecute, (AVMenuItem inItem), (inItem))                             \
    X(ASTCount, AVMenuItemGetTitle, (AVMenuItem inItem, char* outBuffer, ASTCount inBufferSize), (inItem, outBuffer, inBufferSize)) \
    X(ASAtom, AVMenuItemGetName, (AVMenuItem inItem), (inItem))                           \
    X(void, AVMenuAddMenuItem, (AVMenu inMenu, AVMenuItem inItem, ASInt32 inPosition), (inMenu, inItem, inPosition)) \
    X(ASInt32, AVMenuGetNumMenuItems, (AVMenu inMenu), (inMenu))                          \
    X(AVMenuItem, AVMenuAcquireMenuItemByIndex, (AVMenu inMenu, ASInt32 inIndex), (inMenu, inIndex)) \
    X(void, AVMenuItemRelease, (AVMenuItem inItem), (inItem))                             \
    X(void, AVMenuRelease, (AVMenu inMenu), (inMenu))                                     \
    X(void, AVAppRegisterNotification, (ASInt32 inSelector, ASExtension inOwner, ASCallback inProc, void* inClientData), (inSelector, inOwner, inProc, inClientData)) \
    X(ASProgressMonitor, AVAppGetDocProgressMonitor, (void** outClientData), (outClientData)) \
    X(AVCursor, AVSysGetCursor, (void), ())                                               \
    X(void, AVSysSetCursor, (AVCursor inCursor), (inCursor))                              \
    X(AVCursor, AVSysGetStandardCursor, (ASInt32 inCursorId), (inCursorId))               \
    X(void, AVAppRegisterIdleProc, (ASCallback inProc, void* inClientData, ASUns32 inPeriod), (inProc, inClientData, inPeriod)) \
    X(void, AVAppUnregisterIdleProc, (ASCallback inProc, void* inClientData), (inProc, inClientData)) \
    X(AVWindow, AVWindowNewFromPlatformThing, (ASInt32 inLayer, ASUns32 inFlags, AVWindowHandler inHandler, ASExtension inOwner, PlatformWindow inPlatformThing), (inLayer, inFlags, inHandler, inOwner, inPlatformThing)) \
    X(void, AVWindowShow, (AVWindow inWindow), (inWindow))                                \
    X(void, AVWindowHide, (AVWindow inWindow), (inWindow))                                \
    X(void, AVWindowDestroy, (AVWindow inWindow), (inWindow))                             \
    X(void, AVWindowSetOwnerData, (AVWindow inWindow, void* inData), (inWindow, inData))  \
    X(void*, AVWindowGetOwnerData, (AVWindow inWindow), (inWindow))                       \
    X(ASInt32, AVAlert, (ASInt32 inIcon, const char* inMessage, const char* inButton1, const char* inButton2, const char* inButton3, ASBool inBeep), (inIcon, inMessage, inButton1, inButton2, inButton3, inBeep))

// Win: the host's platform windows.
#define ORV_WIN_PROCS(X)                                                                  \
    X(PlatformWindow, WinAppGetModalParent, (AVDoc inDoc), (inDoc))                       \
    X(void, WinAppRegisterModelessDialog, (PlatformWindow inDialog), (inDialog))          \
    X(void, WinAppUnRegisterModelessDialog, (PlatformWindow inDialog), (inDialog))
