// Reading, writing and checking production plans (tplan.h).
#include "production/tplan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Turns a production plan into tab-separated text and back, and holds the rules its numbers must
// meet. WritePlan lays out a marker line, the settings, a column line and one row per document,
// then passes the text to WriteFileAtomically. ReadPlan walks the same layout in that order,
// collects problems on the way and ends with CheckPlanRanges, so a caller gets a plan that passed
// these checks or an exception. Page numbers stay plain integers; prefix and zero padding are
// added when text is needed.
constexpr const char* kMagic = "# orvelle production plan 1";
// ReadPlan compares this line as a whole to find where the settings end. Its nine names follow the
// field order of WritePlan's rows and of ReadPlan's indexes, so the three change together.
constexpr const char* kColumns = "index\tkind\tpages\tfirst\tlast\tsha256\toutput\tnative\tsource";

// Empty fields are kept, so a row without a native name still gives nine fields. Even an empty
// line gives one field, so the first can be read unchecked.
std::vector<std::string> SplitTabs(const std::string& inLine)
{
    std::vector<std::string> theFields;
    size_t theStart = 0;
    for (;;) {
        const size_t theTab = inLine.find('\t', theStart);
        theFields.push_back(inLine.substr(theStart, theTab == std::string::npos ? std::string::npos : theTab - theStart));
        if (theTab == std::string::npos) break;
        theStart = theTab + 1;
    }
    return theFields;
}

bool ParseInt(const std::string& inText, int64_t& outValue)
{
    // The largest int64_t, 9223372036854775807, has 19 digits, so longer text is refused here. A
    // 19-digit text that is still too large makes strtoll set errno, which is cleared beforehand.
    if (inText.empty() || inText.size() > 19) return false;
    for (char c : inText)
        if (c < '0' || c > '9') return false;
    errno = 0;
    outValue = std::strtoll(inText.c_str(), nullptr, 10);
    return errno == 0;
}

bool IsHex64(const std::string& inText)
{
    if (inText.size() != 64) return false;
    for (char c : inText)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// An output or native name stays a plain name inside the production folder.
bool IsPlainName(const std::string& inName)
{
    return !inName.empty() && inName.find('/') == std::string::npos && inName != "." && inName != ".." &&
           inName[0] != '.';
}

// 10^18 fits an int64_t and 10^19 does not, so inDigits must not exceed 18, the bound ReadPlan
// enforces through kMaxPlanDigits.
int64_t Power10(int inDigits)
{
    int64_t theValue = 1;
    for (int i = 0; i < inDigits; ++i) theValue *= 10;
    return theValue;
}

}  // namespace

int64_t TPlan::TotalPages() const
{
    int64_t theTotal = 0;
    for (const TPlanDocument& theDoc : mDocuments) theTotal += theDoc.mPages;
    return theTotal;
}

// The digit count is a minimum width: with prefix "ABC" and 7 digits, 42 gives "ABC0000042", while
// a longer number is printed in full, not cut. CheckPlanRanges reports such numbers.
std::string TPlan::Bates(int64_t inNumber) const
{
    char theText[32];
    std::snprintf(theText, sizeof(theText), "%0*lld", mDigits, static_cast<long long>(inNumber));
    return mPrefix + theText;
}

std::string TPlan::VolumeName() const
{
    if (!mVolume.empty()) return mVolume;
    if (!mPrefix.empty()) return mPrefix;
    return "PRODUCTION";
}

std::string TPlan::TimeZone() const
{
    // POSIX TZ offsets are west-positive: UTC+01:00 is "<+0100>-01:00".
    const int theAbs = mUtcOffsetMinutes < 0 ? -mUtcOffsetMinutes : mUtcOffsetMinutes;
    char theText[40];
    // For -330 minutes theAbs is 330 and the text is "<-0530>+05:30": the bracketed name carries
    // the usual sign, the offset after it the opposite one.
    std::snprintf(theText, sizeof(theText), "<%c%02d%02d>%c%02d:%02d", mUtcOffsetMinutes < 0 ? '-' : '+', theAbs / 60,
                  theAbs % 60, mUtcOffsetMinutes < 0 ? '+' : '-', theAbs / 60, theAbs % 60);
    return theText;
}

// Walks the documents once, carrying the expected next number and the previous document. A fault
// does not stop the walk, so one bad range can also cause a message for its successor.
std::vector<std::string> CheckPlanRanges(const TPlan& inPlan)
{
    std::vector<std::string> theProblems;
    const int64_t theLimit = Power10(inPlan.mDigits);
    int64_t theNext = inPlan.mStart;
    const TPlanDocument* thePrevious = nullptr;
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        const std::string theName = "document " + std::to_string(theDoc.mIndex) + " (" + theDoc.mSource + ")";
        if (theDoc.mPages < 1)
            theProblems.push_back(theName + ": has no pages");
        if (theDoc.mLast - theDoc.mFirst + 1 != theDoc.mPages)
            theProblems.push_back(theName + ": range " + inPlan.Bates(theDoc.mFirst) + "-" + inPlan.Bates(theDoc.mLast) +
                                  " does not hold its " + std::to_string(theDoc.mPages) + " page(s)");
        // Overlap and gap exclude each other, so a document gets at most one of these messages.
        // After a range ending at 6, a start of 5 overlaps, 7 is right and 9 breaks the sequence.
        // The first document is compared with mStart only.
        if (thePrevious != nullptr && theDoc.mFirst <= thePrevious->mLast)
            theProblems.push_back(theName + ": range starting at " + inPlan.Bates(theDoc.mFirst) +
                                  " overlaps document " + std::to_string(thePrevious->mIndex) + " (" +
                                  inPlan.Bates(thePrevious->mFirst) + "-" + inPlan.Bates(thePrevious->mLast) + ")");
        else if (theDoc.mFirst != theNext)
            theProblems.push_back(theName + ": starts at " + inPlan.Bates(theDoc.mFirst) + ", the sequence expects " +
                                  inPlan.Bates(theNext));
        if (theDoc.mLast >= theLimit)
            theProblems.push_back(theName + ": number " + std::to_string(theDoc.mLast) + " needs more than " +
                                  std::to_string(inPlan.mDigits) + " digits");
        // The expectation follows the range as written, even a wrong one, so a single gap is not
        // reported again for the documents after it.
        theNext = theDoc.mLast + 1;
        thePrevious = &theDoc;
    }
    return theProblems;
}

// The bytes take the final name only once they are written and synced, so a reader of inPath sees
// the old content or the complete new one. On failure the temporary file is removed and an
// existing inPath stays as it was.
void WriteFileAtomically(const std::string& inPath, const std::string& inBytes)
{
    const fs::path thePath(inPath);
    // rename cannot cross file systems, so the temporary file sits in the target's folder:
    // "out/plan.tsv" goes through "out/.plan.tsv.tmp-XXXXXX", where mkstemp replaces the X's.
    std::string theTemp = (thePath.parent_path() / ("." + thePath.filename().string() + ".tmp-XXXXXX")).string();
    if (thePath.parent_path().empty()) theTemp = "." + thePath.filename().string() + ".tmp-XXXXXX";
    std::vector<char> theName(theTemp.begin(), theTemp.end());
    theName.push_back('\0');
    const int theFd = mkstemp(theName.data());
    if (theFd < 0) throw std::runtime_error(inPath + ": cannot write: " + std::strerror(errno));
    size_t theDone = 0;
    int theErrno = 0;
    // write may take fewer bytes than asked, so the loop resumes at theDone. EINTR means a signal
    // came before anything was written, and the call is repeated.
    while (theDone < inBytes.size()) {
        const ssize_t theWritten = write(theFd, inBytes.data() + theDone, inBytes.size() - theDone);
        if (theWritten < 0) {
            if (errno == EINTR) continue;
            theErrno = errno;
            break;
        }
        theDone += static_cast<size_t>(theWritten);
    }
    // Syncing comes before the rename, so that a crash does not leave the final name on content
    // that never reached the disk. mkstemp gives access to the owner alone, hence the mode change
    // below.
    if (theErrno == 0 && fsync(theFd) != 0) theErrno = errno;
    (void)fchmod(theFd, 0644);
    // The descriptor is closed even after an error, and theErrno keeps the first failure so the
    // message names the cause.
    if (close(theFd) != 0 && theErrno == 0) theErrno = errno;
    if (theErrno == 0 && rename(theName.data(), inPath.c_str()) != 0) theErrno = errno;
    if (theErrno != 0) {
        unlink(theName.data());
        throw std::runtime_error(inPath + ": cannot write: " + std::strerror(theErrno));
    }
}

// Where both texts have a digit, the whole digit runs are compared as numbers; elsewhere single
// bytes decide. Runs are never converted to integers, so a long one cannot overflow. Equal texts
// give false, as std::sort requires.
bool NaturalLess(const std::string& inA, const std::string& inB)
{
    size_t i = 0, j = 0;
    auto IsDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < inA.size() && j < inB.size()) {
        if (IsDigit(inA[i]) && IsDigit(inB[j])) {
            size_t theEndA = i, theEndB = j;
            while (theEndA < inA.size() && IsDigit(inA[theEndA])) ++theEndA;
            while (theEndB < inB.size() && IsDigit(inB[theEndB])) ++theEndB;
            size_t theA = i, theB = j;
            while (theA + 1 < theEndA && inA[theA] == '0') ++theA;
            while (theB + 1 < theEndB && inB[theB] == '0') ++theB;
            // With leading zeros skipped, the longer run is the larger number, so "9" comes before
            // "10". Runs of equal length compare correctly as text.
            if (theEndA - theA != theEndB - theB) return theEndA - theA < theEndB - theB;
            const int theCompare = inA.compare(theA, theEndA - theA, inB, theB, theEndB - theB);
            if (theCompare != 0) return theCompare < 0;
            // Equal values: fewer leading zeros first, so the order stays total.
            if (theEndA - i != theEndB - j) return theEndA - i < theEndB - j;
            i = theEndA;
            j = theEndB;
        } else {
            if (inA[i] != inB[j]) return static_cast<unsigned char>(inA[i]) < static_cast<unsigned char>(inB[j]);
            ++i;
            ++j;
        }
    }
    return inA.size() - i < inB.size() - j;
}

// Values are written without escaping, so a tab or line break inside one would shift the fields;
// BuildPlan refuses paths that hold them. mSourcePath is left out because ReadPlan derives it from
// mSource.
void WritePlan(const TPlan& inPlan, const std::string& inPath)
{
    std::ostringstream theOut;
    theOut << kMagic << "\n";
    theOut << "prefix\t" << inPlan.mPrefix << "\n";
    theOut << "digits\t" << inPlan.mDigits << "\n";
    theOut << "start\t" << inPlan.mStart << "\n";
    theOut << "volume\t" << inPlan.mVolume << "\n";
    theOut << "time\t" << inPlan.mTime << "\t" << inPlan.mUtcOffsetMinutes << "\n";
    theOut << "slip-text\t" << inPlan.mSlipText << "\n";
    theOut << kColumns << "\n";
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        theOut << theDoc.mIndex << "\t" << (theDoc.mKind == TPlanKind::kPdf ? "pdf" : "slip") << "\t" << theDoc.mPages
               << "\t" << theDoc.mFirst << "\t" << theDoc.mLast << "\t" << theDoc.mSha256 << "\t" << theDoc.mOutput
               << "\t" << theDoc.mNative << "\t" << theDoc.mSource << "\n";
    }
    WriteFileAtomically(inPath, theOut.str());
}

// Faults in settings and rows are collected and reading goes on, so one exception can list
// several. An unreadable file or a wrong first line throws at once. Settings absent from the file
// keep TPlan's defaults.
TPlan ReadPlan(const std::string& inPath)
{
    std::ifstream theFile(inPath, std::ios::binary);
    if (!theFile) throw std::runtime_error(inPath + ": cannot read the plan: " + std::strerror(errno));
    const fs::path theFolder = fs::absolute(fs::path(inPath)).parent_path();
    TPlan thePlan;
    std::vector<std::string> theProblems;
    std::string theLine;
    int theLineNumber = 0;
    bool theInRows = false;
    auto Problem = [&](const std::string& inText) {
        theProblems.push_back(inPath + ":" + std::to_string(theLineNumber) + ": " + inText);
    };
    while (std::getline(theFile, theLine)) {
        ++theLineNumber;
        // getline leaves the carriage return of a CRLF file in place, where it would spoil the
        // marker comparison and the source name.
        if (!theLine.empty() && theLine.back() == '\r') theLine.pop_back();
        if (theLineNumber == 1) {
            if (theLine != kMagic) throw std::runtime_error(inPath + ": not a production plan (orvelle produce plan makes one)");
            continue;
        }
        if (theLine.empty() || theLine[0] == '#') continue;
        std::vector<std::string> theFields = SplitTabs(theLine);
        if (!theInRows) {
            if (theLine == kColumns) {
                theInRows = true;
                continue;
            }
            const std::string& theKey = theFields[0];
            const std::string theValue = theFields.size() > 1 ? theFields[1] : std::string();
            int64_t theNumber = 0;
            if (theKey == "prefix")
                thePlan.mPrefix = theValue;
            else if (theKey == "volume")
                thePlan.mVolume = theValue;
            else if (theKey == "slip-text")
                thePlan.mSlipText = theValue;
            else if (theKey == "digits") {
                if (!ParseInt(theValue, theNumber) || theNumber < 1 || theNumber > kMaxPlanDigits)
                    Problem("digits must be 1 to " + std::to_string(kMaxPlanDigits));
                else
                    thePlan.mDigits = static_cast<int>(theNumber);
            } else if (theKey == "start") {
                if (!ParseInt(theValue, theNumber)) Problem("start is not a number");
                thePlan.mStart = theNumber;
            } else if (theKey == "time") {
                int64_t theOffset = 0;
                const std::string theOffsetText = theFields.size() > 2 ? theFields[2] : "0";
                // ParseInt accepts no sign, so the minus is removed here and applied afterwards:
                // "-330" is parsed as 330 and stored as -330.
                const bool theNegative = !theOffsetText.empty() && theOffsetText[0] == '-';
                if (!ParseInt(theValue, theNumber) ||
                    !ParseInt(theNegative ? theOffsetText.substr(1) : theOffsetText, theOffset) || theOffset > 24 * 60)
                    Problem("time is not seconds and an offset in minutes");
                thePlan.mTime = theNumber;
                thePlan.mUtcOffsetMinutes = static_cast<int>(theNegative ? -theOffset : theOffset);
            } else
                Problem("unknown setting '" + theKey + "'");
            continue;
        }
        // A row skipped here or for bad numbers never enters mDocuments, so the next good row is
        // reported as out of order too.
        if (theFields.size() != 9) {
            Problem("a document row has 9 tab-separated fields, this one " + std::to_string(theFields.size()));
            continue;
        }
        TPlanDocument theDoc;
        if (!ParseInt(theFields[0], theDoc.mIndex) || !ParseInt(theFields[2], theDoc.mPages) ||
            !ParseInt(theFields[3], theDoc.mFirst) || !ParseInt(theFields[4], theDoc.mLast)) {
            Problem("index, pages, first and last must be numbers");
            continue;
        }
        if (theFields[1] == "pdf")
            theDoc.mKind = TPlanKind::kPdf;
        else if (theFields[1] == "slip")
            theDoc.mKind = TPlanKind::kSlipSheet;
        else
            Problem("kind must be pdf or slip");
        theDoc.mSha256 = theFields[5];
        if (!IsHex64(theDoc.mSha256)) Problem("the sha256 is not 64 hex digits");
        theDoc.mOutput = theFields[6];
        if (!IsPlainName(theDoc.mOutput)) Problem("the output name must be a plain file name");
        theDoc.mNative = theFields[7];
        if (theDoc.mKind == TPlanKind::kSlipSheet && !IsPlainName(theDoc.mNative))
            Problem("a slip sheet needs the plain name of the native file's copy");
        theDoc.mSource = theFields[8];
        if (theDoc.mSource.empty()) Problem("no source file");
        const fs::path theSource(theDoc.mSource);
        theDoc.mSourcePath = theSource.is_absolute() ? theSource.string() : (theFolder / theSource).lexically_normal().string();
        if (theDoc.mIndex != static_cast<int64_t>(thePlan.mDocuments.size()) + 1)
            Problem("document " + theFields[0] + " out of order: expected index " +
                    std::to_string(thePlan.mDocuments.size() + 1));
        thePlan.mDocuments.push_back(theDoc);
    }
    if (!theInRows) theProblems.push_back(inPath + ": the plan has no document rows");
    // Outputs and native copies land in the same folder, so their names are checked as one list.
    // Empty native names are left out because they would match each other.
    std::vector<std::string> theNames;
    for (const TPlanDocument& theDoc : thePlan.mDocuments) {
        theNames.push_back(theDoc.mOutput);
        if (!theDoc.mNative.empty()) theNames.push_back(theDoc.mNative);
    }
    std::sort(theNames.begin(), theNames.end());
    for (size_t i = 1; i < theNames.size(); ++i)
        if (theNames[i] == theNames[i - 1]) theProblems.push_back(inPath + ": output name " + theNames[i] + " used twice");
    for (const std::string& theProblem : CheckPlanRanges(thePlan)) theProblems.push_back(inPath + ": " + theProblem);
    if (!theProblems.empty()) {
        std::string theText = "the plan cannot be used:";
        for (const std::string& theProblem : theProblems) theText += "\n  " + theProblem;
        throw std::runtime_error(theText);
    }
    return thePlan;
}
