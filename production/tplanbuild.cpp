// Making a production plan (tplanbuild.h).
#include "production/tplanbuild.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/hostapp.h"
#include "production/tsha256.h"

namespace fs = std::filesystem;

namespace {

// Builds a production plan from files, folders and list files. CollectSet flattens the request
// into one ordered list of paths; BuildPlan then hashes each file, has LookAt decide whether it
// can be stamped, and gives it the next free range of numbers. LookAt first needs "%PDF-" within
// the first 1024 bytes, then opens the file with QPDF to check permissions, signatures and page
// count. A refused file becomes a problem or, if the request allows, a one-page slip sheet.
// Problems and warnings gather in the outcome, so one run can report many files.
bool StartsLikePdf(const std::string& inPath)
{
    std::ifstream theFile(inPath, std::ios::binary);
    char theHead[1024] = {};
    theFile.read(theHead, sizeof(theHead));
    const std::string theBytes(theHead, static_cast<size_t>(theFile.gcount()));
    return theBytes.find("%PDF-") != std::string::npos;
}

void AddFolder(const fs::path& inFolder, std::vector<std::string>& ioOut, std::vector<std::string>& ioProblems)
{
    // Sorting by the path relative to inFolder makes the order independent of how the file system
    // lists entries and of where the folder lies.
    std::vector<std::pair<std::string, std::string>> theFiles;  // relative, absolute
    std::error_code theError;
    fs::recursive_directory_iterator theIt(inFolder, fs::directory_options::none, theError);
    if (theError) {
        ioProblems.push_back(inFolder.string() + ": cannot read the folder: " + theError.message());
        return;
    }
    for (; theIt != fs::recursive_directory_iterator(); theIt.increment(theError)) {
        if (theError) {
            ioProblems.push_back(inFolder.string() + ": cannot read the folder: " + theError.message());
            return;
        }
        const fs::path& thePath = theIt->path();
        // Hidden files and folders (".DS_Store", ".git") are no part of a set.
        if (thePath.filename().string()[0] == '.') {
            // Skipping the entry alone would still let the iterator descend into a hidden folder
            // and pick up its files.
            if (theIt->is_directory()) theIt.disable_recursion_pending();
            continue;
        }
        if (!theIt->is_regular_file(theError)) continue;
        theFiles.emplace_back(fs::relative(thePath, inFolder).generic_string(), fs::absolute(thePath).string());
    }
    std::sort(theFiles.begin(), theFiles.end(),
              [](const auto& inA, const auto& inB) { return NaturalLess(inA.first, inB.first); });
    for (const auto& theFile : theFiles) ioOut.push_back(theFile.second);
}

// Relative entries are resolved against the list file's own folder, not the current directory. A
// bad entry is reported with its line number and the rest are still read.
void AddListFile(const std::string& inList, std::vector<std::string>& ioOut, std::vector<std::string>& ioProblems)
{
    std::ifstream theFile(inList);
    if (!theFile) {
        ioProblems.push_back(inList + ": cannot read the list file: " + std::strerror(errno));
        return;
    }
    const fs::path theFolder = fs::absolute(inList).parent_path();
    std::string theLine;
    int theNumber = 0;
    while (std::getline(theFile, theLine)) {
        ++theNumber;
        if (!theLine.empty() && theLine.back() == '\r') theLine.pop_back();
        if (theLine.empty() || theLine[0] == '#') continue;
        fs::path thePath(theLine);
        if (thePath.is_relative()) thePath = theFolder / thePath;
        std::error_code theError;
        if (!fs::is_regular_file(thePath, theError)) {
            ioProblems.push_back(inList + ":" + std::to_string(theNumber) + ": " + theLine + ": not a readable file");
            continue;
        }
        ioOut.push_back(thePath.lexically_normal().string());
    }
}

// What stamping a document needs, found without parsing any page content.
struct TLook {
    // Set before QPDF opens the file, so it is also true for a refused PDF. BuildPlan offers the
    // slip sheet hint only when it is false.
    bool mIsPdf = false;
    // Meaningful only while mRefusal is empty: it stays 0 after an early refusal and is negative
    // when the page tree cannot be read.
    int64_t mPages = 0;
    std::string mRefusal;  // why the tool may not stamp it; empty when it may
    std::string mWarning;
};

TLook LookAt(const std::string& inPath, bool inAllowSigned)
{
    TLook theLook;
    if (!StartsLikePdf(inPath)) {
        theLook.mRefusal = "not a PDF document";
        return theLook;
    }
    theLook.mIsPdf = true;
    // Declared outside the try block because the QPDFExc handler still asks it about the
    // encryption method.
    QPDF theQPDF;
    try {
        // This stops QPDF from printing its warnings; they are still collected, and getWarnings
        // below turns them into mWarning.
        theQPDF.setSuppressWarnings(true);
        theQPDF.processFile(inPath.c_str());
        if (!theQPDF.allowModifyOther()) {
            theLook.mRefusal = "the document's permissions do not allow changing it";
            return theLook;
        }
        // A stamp in the page content would break a signature: the run refuses it
        // unless allowed, so the plan says so first.
        const std::vector<THostSignature> theSignatures = HostFindSignatures(theQPDF);
        if (!theSignatures.empty() && !inAllowSigned) {
            theLook.mRefusal = "the document is signed (" + HostSignaturesText(theSignatures) +
                               "); --allow-signed plans it, and the run then needs --allow-signed too";
            return theLook;
        }
        // The pages as the run will find them, so the numbers planned are the ones stamped.
        bool theTreeRepaired = false;
        theLook.mPages = static_cast<int64_t>(HostCountPages(theQPDF, inPath, theTreeRepaired));
        if (theLook.mPages < 0) {
            theLook.mRefusal = "its page tree cannot be read";
            return theLook;
        }
        // There is no return here, so an empty document that was also damaged gets both a refusal
        // and a warning.
        if (theLook.mPages == 0) theLook.mRefusal = "the document has no pages";
        if (!theQPDF.getWarnings().empty() || theTreeRepaired) theLook.mWarning = "damaged, repaired on reading";
    } catch (const QPDFExc& theError) {
        // QPDFExc derives from std::exception, so this handler has to come first. A password error
        // wins over an unsupported method, and QPDF's own message is the last resort.
        const std::string theMethod = HostUnsupportedEncryption(theQPDF);
        theLook.mRefusal = theError.getErrorCode() == qpdf_e_password ? "needs a password to open"
                           : !theMethod.empty() ? "uses an encryption method this tool cannot open (" + theMethod + ")"
                                                : std::string("cannot be read: ") + theError.getMessageDetail();
    } catch (const std::exception& theError) {
        theLook.mRefusal = std::string("cannot be read: ") + theError.what();
    } catch (const ASException& theError) {
        theLook.mRefusal = "cannot be read: " + HostErrorText(theError.GetCode());
    }
    return theLook;
}

// With the plan in /case, "/case/in/a.pdf" is kept as "in/a.pdf". "/other/b.pdf" would need a
// leading "..", so it stays absolute, as does a path with no relative form.
std::string SourceAsWritten(const std::string& inAbsolute, const fs::path& inPlanFolder)
{
    const fs::path theRelative = fs::path(inAbsolute).lexically_relative(inPlanFolder);
    if (!theRelative.empty() && theRelative.begin()->string() != "..") return theRelative.generic_string();
    return inAbsolute;
}

}  // namespace

// SOURCE_DATE_EPOCH, when it is a whole non-negative number, replaces the clock so that repeated
// runs can record the same time. Any other value is ignored and the clock is used.
void TakeProductionTime(TPlan& ioPlan)
{
    time_t theNow = std::time(nullptr);
    const char* theEpoch = std::getenv("SOURCE_DATE_EPOCH");
    if (theEpoch != nullptr && *theEpoch != '\0') {
        char* theEnd = nullptr;
        const long long theSeconds = std::strtoll(theEpoch, &theEnd, 10);
        if (*theEnd == '\0' && theSeconds >= 0) theNow = static_cast<time_t>(theSeconds);
    }
    ioPlan.mTime = static_cast<int64_t>(theNow);
    struct tm theLocal;
    // The offset is the one in force at theNow, so a fixed time in summer gets the summer offset
    // even in winter. tm_gmtoff is in seconds: 3600 becomes 60.
    ioPlan.mUtcOffsetMinutes = localtime_r(&theNow, &theLocal) != nullptr ? static_cast<int>(theLocal.tm_gmtoff / 60) : 0;
}

// The order of the result is the production order: sets as given, a folder's files in natural
// order at its place, then the separate list files. Repeated paths are kept, for BuildPlan to
// report. A lone "@" is treated as a path.
std::vector<std::string> CollectSet(const TPlanRequest& inRequest, std::vector<std::string>& ioProblems)
{
    std::vector<std::string> theFiles;
    for (const std::string& theSet : inRequest.mSets) {
        if (theSet.size() > 1 && theSet[0] == '@') {
            AddListFile(theSet.substr(1), theFiles, ioProblems);
            continue;
        }
        std::error_code theError;
        const fs::file_status theStatus = fs::status(theSet, theError);
        if (theError || !fs::exists(theStatus)) {
            ioProblems.push_back(theSet + ": no such file or folder");
        } else if (fs::is_directory(theStatus)) {
            AddFolder(theSet, theFiles, ioProblems);
        } else if (fs::is_regular_file(theStatus)) {
            theFiles.push_back(fs::absolute(theSet).lexically_normal().string());
        } else {
            ioProblems.push_back(theSet + ": not a regular file or folder");
        }
    }
    for (const std::string& theList : inRequest.mListFiles) AddListFile(theList, theFiles, ioProblems);
    return theFiles;
}

// Refused files are left out while the rest are still planned, so the returned plan may be
// incomplete; mProblems must be empty before it is used.
TPlanOutcome BuildPlan(const TPlanRequest& inRequest, const TPlanProgress& inProgress)
{
    TPlanOutcome theOutcome;
    TPlan& thePlan = theOutcome.mPlan;
    thePlan.mPrefix = inRequest.mPrefix;
    thePlan.mDigits = inRequest.mDigits;
    thePlan.mStart = inRequest.mStart;
    thePlan.mVolume = inRequest.mVolume;
    thePlan.mSlipText = inRequest.mSlipSheets ? inRequest.mSlipText : std::string();
    TakeProductionTime(thePlan);

    const std::vector<std::string> theFiles = CollectSet(inRequest, theOutcome.mProblems);
    if (theFiles.empty() && theOutcome.mProblems.empty()) theOutcome.mProblems.push_back("the set holds no documents");
    // The file name serves only to find the folder; with no plan path, sources are written
    // relative to the current directory.
    const fs::path thePlanFolder = fs::absolute(inRequest.mPlanPath.empty() ? "plan.tsv" : inRequest.mPlanPath).parent_path();

    std::map<std::string, std::string> theSeen;  // sha256 -> first source with it
    std::map<std::string, int> theTimesListed;
    int64_t theNext = inRequest.mStart;
    int64_t thePages = 0;
    for (size_t i = 0; i < theFiles.size(); ++i) {
        const std::string& thePath = theFiles[i];
        if (inProgress) inProgress(i, theFiles.size(), thePages);
        // Testing for exactly 2 reports a path once, however many times it is listed.
        if (++theTimesListed[thePath] == 2) theOutcome.mProblems.push_back(thePath + ": listed more than once");
        if (thePath.find_first_of("\t\n\r") != std::string::npos) {
            theOutcome.mProblems.push_back(thePath + ": a tab or line break in the path cannot be kept in a plan");
            continue;
        }
        TPlanDocument theDoc;
        try {
            theDoc.mSha256 = Sha256OfFile(thePath);
        } catch (const std::exception& theError) {
            theOutcome.mProblems.push_back(std::string(theError.what()) + " (unreadable)");
            continue;
        }
        const TLook theLook = LookAt(thePath, inRequest.mAllowSigned);
        if (!theLook.mWarning.empty()) theOutcome.mWarnings.push_back(thePath + ": " + theLook.mWarning);
        if (!theLook.mRefusal.empty() && !inRequest.mSlipSheets) {
            theOutcome.mProblems.push_back(thePath + ": " + theLook.mRefusal +
                                           (theLook.mIsPdf ? "" : " (--slip-sheet puts a placeholder in its place)"));
            continue;
        }
        if (!theLook.mRefusal.empty())
            theOutcome.mWarnings.push_back(thePath + ": " + theLook.mRefusal + "; a slip sheet takes its place");
        // emplace does not replace an existing entry, so later copies name the first source with
        // that content. A path listed twice matches its own hash; the count test skips it, as the
        // repeat is already reported.
        auto [theIt, theNew] = theSeen.emplace(theDoc.mSha256, thePath);
        if (!theNew && theTimesListed[thePath] == 1) {
            const std::string theText = thePath + ": the same content as " + theIt->second;
            (inRequest.mNoDuplicates ? theOutcome.mProblems : theOutcome.mWarnings).push_back(theText);
        }
        // Counted from the documents accepted so far, so a refused file leaves no gap in the
        // indexes ReadPlan checks.
        theDoc.mIndex = static_cast<int64_t>(thePlan.mDocuments.size()) + 1;
        theDoc.mKind = theLook.mRefusal.empty() ? TPlanKind::kPdf : TPlanKind::kSlipSheet;
        theDoc.mPages = theDoc.mKind == TPlanKind::kPdf ? theLook.mPages : 1;
        theDoc.mFirst = theNext;
        // Both ends are included. Starting at 1, documents of 3, 1 and 2 pages get 1-3, 4-4 and
        // 5-6.
        theDoc.mLast = theNext + theDoc.mPages - 1;
        theNext = theDoc.mLast + 1;
        theDoc.mOutput = thePlan.Bates(theDoc.mFirst) + ".pdf";
        if (theDoc.mKind == TPlanKind::kSlipSheet) {
            const std::string theExtension = fs::path(thePath).extension().string();
            // A refused "x.docx" at ABC0000004 is copied as "ABC0000004.docx", and a file without
            // an extension gets ".native". A refused PDF would clash with its own slip sheet, so
            // it becomes "ABC0000004.native.pdf".
            theDoc.mNative = thePlan.Bates(theDoc.mFirst) + (theExtension.size() > 1 ? theExtension : ".native");
            if (theDoc.mNative == theDoc.mOutput) theDoc.mNative = thePlan.Bates(theDoc.mFirst) + ".native.pdf";
        }
        theDoc.mSourcePath = thePath;
        theDoc.mSource = SourceAsWritten(thePath, thePlanFolder);
        thePages += theDoc.mPages;
        thePlan.mDocuments.push_back(theDoc);
    }
    if (inProgress) inProgress(theFiles.size(), theFiles.size(), thePages);
    // Overflow is told once, for the first document that does not fit.
    for (const TPlanDocument& theDoc : thePlan.mDocuments) {
        // Each document is checked as a plan of its own that starts at its own first number. Its
        // sequence and page count then hold by construction, leaving the digit limit as the one
        // check that can fail.
        if (!CheckPlanRanges(TPlan{thePlan.mPrefix, thePlan.mDigits, theDoc.mFirst, "", 0, 0, "", {theDoc}}).empty()) {
            // theNext - 1 is the last number of the whole set, so its length is the digit count
            // needed: a set ending at 12345 needs 5.
            theOutcome.mProblems.push_back(theDoc.mSourcePath + ": its pages would be numbered up to " +
                                           std::to_string(theDoc.mLast) + ", more than " +
                                           std::to_string(thePlan.mDigits) + " digits hold; the set needs " +
                                           std::to_string(std::to_string(theNext - 1).size()) + " digits");
            break;
        }
    }
    return theOutcome;
}
