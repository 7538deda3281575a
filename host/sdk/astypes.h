// Basic types that cross the plug-in boundary. Plain C++, no platform headers:
// the plug-in and the host both compile against this one definition.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t ASInt8;
typedef uint8_t ASUns8;
typedef int16_t ASInt16;
typedef uint16_t ASUns16;
typedef int32_t ASInt32;
typedef uint32_t ASUns32;
typedef int64_t ASInt64;
typedef uint64_t ASUns64;

// Truth values that cross the boundary are 16 bits wide.
typedef ASUns16 ASBool;

typedef ASInt32 ASErrorCode;   // 32-bit host error code, 0 for none
typedef ASUns32 ASVersion;     // table and handshake versions, e.g. 0x20002
typedef ASInt32 ASTCount;      // byte counts of file and stream transfers
typedef ASInt64 ASFilePos;     // positions and sizes of files
typedef size_t ASSize_t;

// 16.16 fixed point.
typedef ASInt32 ASFixed;
inline constexpr ASFixed fixedOne = 0x10000;
inline constexpr ASFixed ASInt32ToFixed(ASInt32 inValue) { return static_cast<ASFixed>(static_cast<uint32_t>(inValue) << 16); }
inline constexpr ASInt32 ASFixedRoundToInt32(ASFixed inValue) { return (inValue + 0x8000) >> 16; }
inline constexpr ASInt32 ASFixedTruncToInt32(ASFixed inValue) { return inValue / 0x10000; }

struct ASFixedRect {
    ASFixed left;
    ASFixed top;
    ASFixed right;
    ASFixed bottom;
};

struct ASFixedMatrix {
    ASFixed a, b, c, d, h, v;
};

// Atoms: a 16-bit number standing for a name, stable for the process.
typedef ASUns16 ASAtom;
inline constexpr ASAtom ASAtomNull = 0xFFFF;

// Opaque handles. Their meaning belongs to the host.
typedef struct _t_ASExtension* ASExtension;
typedef struct _t_ASCallback* ASCallback;
typedef struct _t_ASFileSys* ASFileSys;
typedef struct _t_ASPathName* ASPathName;
typedef struct _t_ASFile* ASFile;
typedef struct _t_ASStm* ASStm;
typedef struct _t_PDDoc* PDDoc;
typedef struct _t_PDPage* PDPage;
typedef struct _t_PDFont* PDFont;
typedef struct _t_AVDoc* AVDoc;
typedef struct _t_AVPageView* AVPageView;
typedef struct _t_AVMenubar* AVMenubar;
typedef struct _t_AVMenu* AVMenu;
typedef struct _t_AVMenuItem* AVMenuItem;
typedef struct _t_AVWindow* AVWindow;
typedef struct _t_AVCursor* AVCursor;
typedef struct _t_AVIcon* AVIcon;
typedef struct _t_CosDoc* CosDoc;
typedef void* HFT;             // an imported function table
typedef void* PlatformWindow;  // a window of the platform layer (dialog or main window)

// Any procedure handed to the host travels as this type and is cast back by the
// host to the signature the registration implies.
typedef void (*ASProc)(void);

// A low-level object: a two-word value whose meaning belongs to the host. The
// absence of an object is the host's null object (CosNewNull), tested with
// CosObjEqual; never compare the words directly.
struct CosObj {
    uintptr_t mWord0;
    uintptr_t mWord1;
};

// Object types as the host numbers them.
typedef ASInt32 CosType;
enum : CosType {
    CosNull = 0,
    CosInteger = 1,
    CosReal = 2,
    CosBoolean = 3,
    CosName = 4,
    CosString = 5,
    CosDict = 6,
    CosArray = 7,
    CosStream = 8
};

// File open modes of ASFileSysOpenFile (bits).
enum : ASUns16 {
    ASFILE_READ = 1,
    ASFILE_WRITE = 2,
    ASFILE_CREATE = 4,
    // With ASFILE_WRITE: written to a new file beside the target, which takes its
    // place at ASFileClose when every write succeeded; a failed write leaves the
    // target as it was. Starts empty.
    ASFILE_REPLACE = 8
};

// Document flags (PDDocGetFlags).
enum : ASInt32 {
    PDDocNeedsSave = 0x1
};

// Permission bits (PDDocGetPermissions).
enum : ASInt32 {
    pdPermOpen = 0x01,
    pdPermSecure = 0x02,
    pdPermPrint = 0x04,
    pdPermEdit = 0x08,
    pdPermCopy = 0x10,
    pdPermEditNotes = 0x20
};

// Save flags (PDDocSave).
enum : ASUns32 {
    PDSaveIncremental = 0x0,  // the changed objects appended to the file as it was
    PDSaveFull = 0x1
};

// Alert icons (AVAlert).
enum : ASInt32 {
    ALERT_STOP = 0,
    ALERT_ERROR = 1,
    ALERT_CAUTION = 2,
    ALERT_NOTE = 3
};

// Host notifications the plug-in registers for.
enum : ASInt32 {
    AVDocDidOpenNSEL = 4,       // a view reopened its document (after a revert); (AVDoc, ASErrorCode, clientData)
    AVDocDidActivateNSEL = 7,   // a view was activated; (AVDoc, clientData)
    PDDocDidInsertPagesNSEL = 32  // pages came in from another document; (PDDoc, ASInt32 afterPage, ASInt32 numPages, PDDoc srcDoc, clientData)
};

inline constexpr ASInt32 kAVCursorWait = 1112;  // AVSysGetStandardCursor: the wait cursor
inline constexpr ASInt32 kAVMenuAppend = 9999;   // AVMenuAddMenuItem: append at the end

// Signatures of procedures the host calls back.
typedef ASBool (*AVComputeEnabledProc)(void* clientData);
typedef void (*AVExecuteProc)(void* clientData);
typedef void (*AVIdleProc)(void* clientData);
typedef void (*AVDocDidOpenProc)(AVDoc inDoc, ASErrorCode inError, void* clientData);
typedef void (*AVDocDidActivateProc)(AVDoc inDoc, void* clientData);
typedef void (*PDDocDidInsertPagesProc)(PDDoc inDoc, ASInt32 inAfterPage, ASInt32 inNumPages, PDDoc inSrcDoc,
                                        void* clientData);

// Font enumeration. The resource procedures answer true to go on.
typedef ASBool (*PDResourceEnumFontProc)(PDFont inFont, const char* inResourceName, void* clientData);
typedef ASBool (*PDResourceEnumProc)(CosObj inResource, const char* inResourceName, void* clientData);
typedef ASBool (*PDFontEnumProc)(PDFont inFont, void* clientData);  // false stops the walk

// Resource monitor of PDPageEnumResources: size 20, then four callbacks (fonts,
// then three other kinds the plug-in accepts and ignores).
struct PDResourceEnumMonitorRec {
    ASUns32 size;
    ASCallback fontProc;        // PDResourceEnumFontProc
    ASCallback xobjectProc;     // PDResourceEnumProc
    ASCallback colorSpaceProc;  // PDResourceEnumProc
    ASCallback procSetProc;     // PDResourceEnumProc
};
typedef PDResourceEnumMonitorRec* PDResourceEnumMonitor;

// Font metrics record (PDFontGetMetrics), 44 bytes; values in thousandths of the em.
struct PDFontMetrics {
    ASInt32 flags;
    ASInt16 bboxLeft, bboxBottom, bboxRight, bboxTop;
    ASInt16 missingWidth;
    ASInt16 stemV;
    ASInt16 stemH;
    ASInt16 capHeight;
    ASInt16 xHeight;
    ASInt16 ascent;
    ASInt16 descent;
    ASInt16 leading;
    ASInt16 maxWidth;
    ASInt16 avgWidth;
    ASInt16 italicAngle;
    ASInt16 reserved[5];
};
static_assert(sizeof(PDFontMetrics) == 44, "the metrics record is 44 bytes");

// What the plug-in tells a host that asked for a report of its stamping runs on a
// document (PDDocWantsStampReport): one record per item and page, sent when the
// page is done (PDDocReportStamp). The strings and arrays belong to the plug-in and
// live only for the call.
enum : ASInt32 {
    PDStampFontNone = 0,              // nothing drawn with a font (an image, a refused text)
    PDStampFontStandard = 1,          // a standard font by name, not embedded
    PDStampFontEmbeddedType1 = 2,     // the item's Type 1 font file, embedded
    PDStampFontEmbeddedOpenType = 3   // OpenType fonts embedded as subsets, shaped
};
enum : ASUns32 {
    PDStampImage = 0x1,               // an image item (no text, no font)
    PDStampUnderlay = 0x2,            // drawn under the page's own content
    PDStampEmptyText = 0x4,           // the text came out empty once its codes were expanded
    PDStampRoomOutgrown = 0x8,        // ... because the expansion outgrew its room
    PDStampBatesOutgrown = 0x10,      // a Bates number has more digits than its code asks for
    PDStampRefused = 0x20,            // the page was refused (refusal says why); a real run stops here
    PDStampHasBox = 0x40              // quad holds where the stamp is drawn
};
struct PDStampReportRec {
    ASSize_t size;             // sizeof(PDStampReportRec): a later field is read only when it is inside
    ASInt32 itemIndex;         // the item's place in its stamp file, 0 for a single stamp
    const char* itemName;      // UTF-8
    ASInt32 pageIndex;
    ASUns32 flags;             // PDStamp... bits
    const char* text;          // the text with its codes expanded, UTF-8 ("" for an image)
    ASInt32 fontKind;          // PDStampFont...
    const char* fontName;      // the (first) font's PostScript name; "" when none
    // The outline of what the stamp draws, in default user space, counter-clockwise
    // from the lower left of its own box: x0 y0 x1 y1 x2 y2 x3 y3 (a turned stamp
    // gives a turned quadrilateral). For text: each line's advance from the font's
    // descent to its ascent, as the page's operators place it.
    double quad[8];
    ASInt32 numMissing;        // characters the chosen font cannot show, as code points
    const ASUns32* missing;
    const char* refusal;       // the refusal a real run stops with on this page; "" when none
};

// The host's progress monitor record; any procedure may be missing.
struct ASProgressMonitorRec {
    ASSize_t size;
    void (*beginOperation)(void* clientData);
    void (*endOperation)(void* clientData);
    void (*setDuration)(ASInt32 duration, void* clientData);
    void (*setCurrValue)(ASInt32 value, void* clientData);
    ASInt32 (*getDuration)(void* clientData);
    ASInt32 (*getCurrValue)(void* clientData);
    void (*setText)(const char* text, void* clientData);
};
typedef ASProgressMonitorRec* ASProgressMonitor;

// Window handler record handed to AVWindowNewFromPlatformThing: 60 bytes, its
// first word holds its size, the 14 procedure entries may be null.
struct AVWindowHandlerRec {
    ASUns32 size;
    ASUns32 procs[14];
};
static_assert(sizeof(AVWindowHandlerRec) == 60, "the window handler record is 60 bytes");
typedef AVWindowHandlerRec* AVWindowHandler;

// Records exchanged during loading.
struct PIWindowsData {
    PlatformWindow mainWindow;   // word 0: the host's main window
    void* moduleInstance;        // word 1: the plug-in's module (for its resources)
};

struct PISetupRecord {
    ASUns32 handshakeVersion;    // must be 0x20000
    ASExtension extension;       // the host's handle for this plug-in
    HFT coreHFT;                 // the core table
    ASCallback handshakeProc;    // out: PIHandshakeProc wrapped with ASCallbackCreate
};

struct PIHandshakeRecord {
    ASUns32 handshakeVersion;    // not read
    ASInt16 reserved;            // not touched
    ASAtom extensionName;        // out
    ASCallback exportHFTsProc;   // out: none
    ASCallback registerNotificationsProc;  // out: PIBoolProc
    ASCallback initProc;         // out: PIBoolProc
    ASCallback unloadProc;       // out: PIBoolProc
};

typedef ASBool (*PIBoolProc)(void);
typedef ASBool (*PIHandshakeProc)(ASUns32 inHandshakeVersion, PIHandshakeRecord* ioRecord);
typedef ASBool (*PISetupProc)(ASUns32 inHandshakeVersion, PISetupRecord* ioRecord);
typedef ASBool (*PIMainProc)(ASUns32 inAppHandshakeVersion, ASUns32* outHandshakeVersion, PISetupProc* outSetupProc,
                             PIWindowsData* inWindowsData);

inline constexpr ASUns32 kHandshakeVersion = 0x20000;
