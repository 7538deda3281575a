// Host error codes. The plug-in raises only codes of the host's own numbering;
// ASGetErrorString gives the text for any of them.
#pragma once

#include "astypes.h"

// Codes the plug-in raises.
inline constexpr ASErrorCode kErrObjectNull = 0x2001000e;       // a needed object is the null object
inline constexpr ASErrorCode kErrBadString = 0x20010013;        // a string's characters cannot be read
inline constexpr ASErrorCode kErrCannotCreateObject = 0x20010014;  // an object or stream could not be made
inline constexpr ASErrorCode kErrNoDocument = 0x20010017;       // an object belongs to no document
inline constexpr ASErrorCode kErrBadContents = 0x20010018;      // a page's contents are of a wrong type
inline constexpr ASErrorCode kErrBadOptionKey = 0x400a0001;     // unknown key in a stamp file's options
inline constexpr ASErrorCode kErrEndOfData = 0x400a0009;        // stamp file ended inside a section
inline constexpr ASErrorCode kErrBadItem = 0x400a0012;          // bad key or keyword value in a stamp item
inline constexpr ASErrorCode kErrTextNotDrawable = 0x400a0013;  // a character of a stamp text has no glyph

// The host's own failures.
inline constexpr ASErrorCode kErrGeneral = 0x20000001;          // unspecified failure
inline constexpr ASErrorCode kErrNoMemory = 0x20000002;         // out of memory
inline constexpr ASErrorCode kErrBadParameter = 0x20000003;     // a bad argument to a host call
inline constexpr ASErrorCode kErrWrongType = 0x20010001;        // an object used as a type it is not
inline constexpr ASErrorCode kErrRangeCheck = 0x20010002;       // an index outside an array
inline constexpr ASErrorCode kErrFileNotFound = 0x30000001;     // no file at that path
inline constexpr ASErrorCode kErrPermissionDenied = 0x30000002; // the file system refused access
inline constexpr ASErrorCode kErrFileIO = 0x30000003;           // a read, write or seek failed
inline constexpr ASErrorCode kErrFileExists = 0x30000004;       // the file already exists
inline constexpr ASErrorCode kErrDiskFull = 0x30000005;         // no room left on the device
inline constexpr ASErrorCode kErrFileClosed = 0x30000006;       // the file is not open
inline constexpr ASErrorCode kErrBadPath = 0x30000007;          // a path name that cannot be used
inline constexpr ASErrorCode kErrNotRegularFile = 0x30000008;   // a FIFO, device or socket where a file was expected
inline constexpr ASErrorCode kErrPDFDamaged = 0x40000001;       // the file is damaged and cannot be repaired
inline constexpr ASErrorCode kErrPDFPassword = 0x40000002;      // the file needs a password
inline constexpr ASErrorCode kErrPDFNotPDF = 0x40000003;        // the file is not a PDF document
inline constexpr ASErrorCode kErrPDFEditForbidden = 0x40000004; // the document's permissions forbid changes
inline constexpr ASErrorCode kErrPDFSaveFailed = 0x40000005;    // the document could not be written
inline constexpr ASErrorCode kErrNoSuchPage = 0x40000006;       // a page index outside the document
inline constexpr ASErrorCode kErrPDFWrongPassword = 0x40000007; // the password given does not open the file
inline constexpr ASErrorCode kErrPDFEncryption = 0x40000008;    // an encryption method the host cannot open
inline constexpr ASErrorCode kErrPDFPageTree = 0x40000010;      // the pages cannot be found from the page tree
inline constexpr ASErrorCode kErrUserCancelled = -28001;        // a chooser was cancelled (result code, never raised)
