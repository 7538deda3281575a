// The host as front ends and tests drive it (not part of the plug-in tables).
//
//   HostInit / HostShutdown         start the host once; close everything at the end
//   HostGetCoreHFT                  the core table to hand to a plug-in
//   HostGetTable                    a table by name and version, as the plug-in would get it
//   HostSetOfferedVersions          which versions ASExtensionMgrGetHFT offers for a table
//   HostSetCanEdit                  the "CanEdit" configuration value
//   HostSetCompressNewStreams       whether new streams are compressed as they are made
//   HostSetDeterministicID          whether saving makes the document ID from the content
//   HostNewExtension                a handle for a plug-in (for ASCallbackCreate, menus)
//   HostOpenDocument                open a PDF as the active document view, with a password
//                                   when it needs one (raises THostOpenError)
//   HostUnsupportedEncryption       the encryption method of a file qpdf refused, named
//   HostAddDocumentView             make an open PDDoc the active document view
//   HostCloseDocument               close a view and its document
//   HostSaveDocument                atomic full save (to its own path when inPath is null)
//   HostCheckSaveTarget             the refusals a save to a path would make, before any work
//   HostFindSignatures              the signatures a document holds (front ends ask before changing it)
//   HostRevertDocument              reopen a view's document from disk; fires notification 4
//   HostSet...Sink                  where alerts, progress, cursor changes and redraws go
//   HostListMenuItems, HostFindMenuItem   the menus as the plug-in filled them
//   HostMenuItemTitle, HostMenuItemMenuText   an item's title without and with its access key
//   HostFireDidOpen/DidActivate/DidInsertPages   send notifications 4, 7 and 32
//   HostRunIdleProcs                run every registered idle procedure once
//   HostSetMainWindow, HostModelessDialogs   the Win table's windows
//   HostErrorText                   the text of a host error code
#pragma once

#include "host/sdk/aserrors.h"
#include "host/sdk/asexcept.h"
#include "host/sdk/ashft.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

void HostInit();
// inFreeDocuments false: the process ends next, so the documents still open are
// left for the system to take back instead of being freed object by object.
void HostShutdown(bool inFreeDocuments = true);

CoreHFTRec* HostGetCoreHFT();
HFT HostGetTable(const char* inTableName, ASVersion inVersion);
void HostSetOfferedVersions(const char* inTableName, const std::vector<ASVersion>& inVersions);
void HostSetCanEdit(bool inCanEdit);
// New streams made from unencoded bytes are written as they are (the default), or
// compressed one by one when they are made.
void HostSetCompressNewStreams(bool inCompress);
ASExtension HostNewExtension(const char* inName);
// Saves give the document an ID made from its content instead of a random one, so
// the same input and stamps give the same bytes. Also on while SOURCE_DATE_EPOCH is
// set (the reproducible-output convention).
void HostSetDeterministicID(bool inDeterministic);
bool HostDeterministicID();

// Opening a document, encrypted or not (the viewer's Open, the CLI's input):
//   HostOpenDocument(path)            with the empty user password, which opens most
//                                     encrypted files
//   HostOpenDocument(path, password)  with a user or owner password as typed (UTF-8;
//                                     for older encryptions its PDFDocEncoding form
//                                     is tried too)
// Either makes the document the active view, or raises THostOpenError (an
// ASException, so older callers keep working), whose GetCode() says:
//   kErrPDFPassword       it needs a password and none (or an empty one) was given:
//                         ask for one
//   kErrPDFWrongPassword  the password given does not open it: ask again
//   kErrPDFEncryption     it uses an encryption method this host cannot open;
//                         Method() names it ("public-key", "revision 7"); no password helps
//   any other code        the file cannot be opened (kErrPDFDamaged, kErrPDFNotPDF, ...)
// Text(path) is the sentence for the user, naming the file. A viewer asks like this:
//   try {
//       theDoc = HostOpenDocument(thePath);
//   } catch (const THostOpenError& theError) {
//       if (theError.GetCode() != kErrPDFPassword) { Show(theError.Text(thePath)); return; }
//       for (int theTry = 0; theTry < 3 && !theDoc; ++theTry) {
//           std::string thePassword = AskWithoutEcho();  // then wipe it
//           try { theDoc = HostOpenDocument(thePath, thePassword); }
//           catch (const THostOpenError& theAgain) {
//               if (theAgain.GetCode() != kErrPDFWrongPassword) { Show(theAgain.Text(thePath)); return; }
//           }
//       }
//   }
// The host keeps no copy of the password (qpdf holds what it needs while the document
// is open; HostRevertDocument reopens with the document's key), writes it nowhere
// and puts it in no message. Saving keeps the document's encryption.
class THostOpenError : public ASException {
public:
    explicit THostOpenError(ASErrorCode inCode, std::string inMethod = std::string())
        : ASException(inCode), mMethod(std::move(inMethod))
    {
    }
    const std::string& Method() const { return mMethod; }
    // "FILE: The password is not correct.", "FILE uses an encryption method this tool
    // cannot open (public-key)", ...
    std::string Text(const std::string& inPath) const;

private:
    std::string mMethod;
};
AVDoc HostOpenDocument(const char* inPath);
AVDoc HostOpenDocument(const char* inPath, const std::string& inPassword);
// The encryption method of a file when qpdf cannot open it ("public-key", "security
// handler NAME", "revision N", "version N"); empty when the file is not encrypted or
// its encryption is one qpdf opens. inQPDF may be one whose processFile failed.
class QPDF;
std::string HostUnsupportedEncryption(QPDF& inQPDF);
// The pages of a document read by qpdf alone (planning a production opens no view),
// counted after its page tree is repaired as opening it would repair it; -1 when its
// pages cannot be found. outRepaired: whether the tree needed repairs.
long long HostCountPages(QPDF& ioQPDF, const std::string& inPath, bool& outRepaired);
AVDoc HostAddDocumentView(PDDoc inDoc);
void HostCloseDocument(AVDoc inDoc);

// What a front end's save may do beyond replacing a plain writable file.
struct THostSaveOptions {
    bool mForce = false;  // also over a read-only file, or one with other hard links
    // Append the changed objects to the file the document came from; when it cannot
    // take such an update (repaired at open, saved in full since) the save is a full
    // one and a note says why.
    bool mIncremental = false;
};
// A save that did not happen. Text() names the file and the reason, for the user.
class THostSaveError : public ASException {
public:
    enum class TKind {
        kFailed,      // the system or the writer failed (full disk, size limit, I/O error)
        kNotRegular,  // the target exists and is no regular file (a device, FIFO, folder)
        kReadOnly,    // the target has no write bit for this user ("FILE is read-only")
        kHardLinks,   // the target has other hard links that saving would split off
    };
    THostSaveError(ASErrorCode inCode, TKind inKind, std::string inText)
        : ASException(inCode), mKind(inKind), mText(std::move(inText))
    {
    }
    TKind Kind() const { return mKind; }
    const std::string& Text() const { return mText; }

private:
    TKind mKind;
    std::string mText;
};
// Raise THostSaveError when the save failed or was refused; the file is then as it was.
void HostSaveDocument(AVDoc inDoc, const char* inPath, const THostSaveOptions& inOptions = THostSaveOptions());
void HostCheckSaveTarget(const char* inPath, const THostSaveOptions& inOptions = THostSaveOptions());
// The signatures a document holds: signature fields with a value, a certification
// signature (/Perms /DocMDP), a usage-rights signature (/Perms /UR3 or /UR).
struct THostSignature {
    enum TKind { kSignature, kCertification, kUsageRights };
    TKind mKind = kSignature;
    std::string mField;   // the field's full name; empty when no field holds it
    std::string mSigner;  // the signature dictionary's /Name, when it gives one (UTF-8)
};
std::vector<THostSignature> HostFindSignatures(PDDoc inDoc);
// The same for a document read by qpdf alone (planning a production opens no view).
class QPDF;
std::vector<THostSignature> HostFindSignatures(QPDF& inQPDF);
// signature field "A" signed by B; a usage-rights signature; ...
std::string HostSignaturesText(const std::vector<THostSignature>& inSignatures);

// Reopens the view's document from its file; the view keeps its handle and gets the
// new PDDoc. Fires notification 4 with 0, or with the error code (the old document
// then stays). Answers the error code.
ASErrorCode HostRevertDocument(AVDoc inDoc);

// Sinks. Each may be empty; then alerts answer 1 silently, the rest does nothing.
using THostAlertSink = std::function<ASInt32(ASInt32 inIcon, const char* inMessage)>;
struct THostProgressSink {
    std::function<void()> mBegin;
    std::function<void()> mEnd;
    std::function<void(ASInt32)> mSetDuration;
    std::function<void(ASInt32)> mSetValue;
    std::function<void(const char*)> mSetText;
};
using THostCursorSink = std::function<void(ASInt32 inCursorId)>;
using THostRedrawSink = std::function<void(AVDoc inDoc, bool inDrawNow)>;
void HostSetAlertSink(THostAlertSink inSink);
// The sink in use, so that a front end can take alerts aside for a while and put it back.
THostAlertSink HostGetAlertSink();
void HostSetProgressSink(THostProgressSink inSink);
void HostSetCursorSink(THostCursorSink inSink);
void HostSetRedrawSink(THostRedrawSink inSink);
ASInt32 HostCurrentCursorId();

std::vector<AVMenuItem> HostListMenuItems(const char* inMenuName);
AVMenuItem HostFindMenuItem(const char* inItemName);  // not acquired; nullptr when absent
// The title as a line of text shows it ("Single Stamp..."), and as a menu shows it,
// with "&" before the access key ("&Single Stamp...", "&&" for an "&").
std::string HostMenuItemTitle(AVMenuItem inItem);
std::string HostMenuItemMenuText(AVMenuItem inItem);
std::string HostMenuItemName(AVMenuItem inItem);

void HostFireDidOpen(AVDoc inDoc, ASErrorCode inError);
void HostFireDidActivate(AVDoc inDoc);
void HostFireDidInsertPages(PDDoc inDoc, ASInt32 inAfterPage, ASInt32 inNumPages, PDDoc inSrcDoc);

void HostRunIdleProcs();
size_t HostIdleProcCount();

void HostSetMainWindow(PlatformWindow inWindow);
std::vector<PlatformWindow> HostModelessDialogs();

std::string HostErrorText(ASErrorCode inCode);

// Loading a plug-in: host/loader.h.
