// Reading a production back (tverify.h).
#include "production/tverify.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "production/tloadfiles.h"
#include "production/trun.h"
#include "production/tsha256.h"

namespace fs = std::filesystem;

namespace {

// Collects the strings shown by text operators, in order.
class TShownStrings : public QPDFObjectHandle::ParserCallbacks {
public:
    // Pieces shown by one operator are joined without a gap and each operator ends with a space,
    // so a number split by kerning stays whole: [(AB) -20 (C0001)] TJ gives "ABC0001 ".
    std::string mText;
    // In a content stream the operands come before their operator, so strings wait in mPending
    // until the operator tells whether they are shown.
    void handleObject(QPDFObjectHandle inObject) override
    {
        if (inObject.isString()) {
            mPending.push_back(inObject.getStringValue());
        } else if (inObject.isArray()) {
            // Numbers in the array only shift the position of the text and are passed over.
            for (int i = 0; i < inObject.getArrayNItems(); ++i)
                if (inObject.getArrayItem(i).isString()) mPending.push_back(inObject.getArrayItem(i).getStringValue());
        } else if (inObject.isOperator()) {
            const std::string theOperator = inObject.getOperatorValue();
            if (theOperator == "Tj" || theOperator == "TJ" || theOperator == "'" || theOperator == "\"") {
                for (const std::string& theString : mPending) mText += theString;
                mText += ' ';
            }
            // Cleared after any operator, so a string operand of something other than text showing
            // does not leak into the next Tj.
            mPending.clear();
        }
    }
    void handleEOF() override {}

private:
    std::vector<std::string> mPending;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every prefix + inDigits digits in inText (not part of a longer run of digits).
std::vector<long long> NumbersIn(const std::string& inText, const std::string& inPrefix, int inDigits)
{
    std::vector<long long> theNumbers;
    for (size_t theAt = inText.find(inPrefix); theAt != std::string::npos; theAt = inText.find(inPrefix, theAt + 1)) {
        const size_t theStart = theAt + inPrefix.size();
        // An empty prefix matches at every position, so a hit inside a run of digits must be
        // passed over: with four digits, "0001234" would otherwise yield 1234 from its tail.
        if (inPrefix.empty() && theAt > 0 && IsDigit(inText[theAt - 1])) continue;
        size_t theEnd = theStart;
        while (theEnd < inText.size() && IsDigit(inText[theEnd])) ++theEnd;
        // The run must have exactly the planned length: with prefix "ABC" and four digits,
        // "ABC00123" is no production number.
        if (theEnd - theStart != static_cast<size_t>(inDigits)) continue;
        theNumbers.push_back(std::stoll(inText.substr(theStart, theEnd - theStart)));
    }
    return theNumbers;
}

// Without a plan the set's own numbers tell the prefix and digit count: the most
// common word of letters, then at least three digits, on the first pages.
bool InferPattern(const std::vector<std::vector<std::string>>& inTexts, std::string& outPrefix, int& outDigits)
{
    // Votes are counted by prefix and digit count together, so "ABC" with 6 digits and "ABC" with
    // 7 compete as two patterns.
    std::map<std::pair<std::string, int>, int> theVotes;
    for (const auto& theDoc : inTexts)
        for (const std::string& theText : theDoc) {
            std::istringstream theWords(theText);
            std::string theWord;
            while (theWords >> theWord) {
                // Trailing characters that are no digits are cut, then the last run of digits is
                // split from what precedes it: "ABC-0001234," votes for prefix "ABC-" with 7
                // digits.
                size_t theEnd = theWord.size();
                while (theEnd > 0 && !IsDigit(theWord[theEnd - 1])) --theEnd;
                size_t theStart = theEnd;
                while (theStart > 0 && IsDigit(theWord[theStart - 1])) --theStart;
                // Short numbers, such as a page number "12", get no vote.
                if (theEnd - theStart < 3) continue;
                ++theVotes[{theWord.substr(0, theStart), static_cast<int>(theEnd - theStart)}];
            }
        }
    int theBest = 0;
    // The map is sorted and only a higher count replaces the best, so a tie goes to the smaller
    // prefix, then to the smaller digit count.
    for (const auto& [thePattern, theCount] : theVotes)
        if (theCount > theBest) {
            theBest = theCount;
            outPrefix = thePattern.first;
            outDigits = thePattern.second;
        }
    return theBest > 0;
}

// The ledger's output sha256 by output name, when the folder holds a ledger.
std::map<std::string, std::string> LedgerHashes(const std::string& inFolder)
{
    std::map<std::string, std::string> theHashes;
    // Without a ledger the stream fails at the first getline and the map stays empty; the caller
    // then falls back on the run's own records.
    std::ifstream theFile((fs::path(inFolder) / "ledger.csv").string(), std::ios::binary);
    std::string theLine;
    bool theHeader = true;
    while (std::getline(theFile, theLine)) {
        if (!theLine.empty() && theLine.back() == '\r') theLine.pop_back();
        if (theHeader) {
            theHeader = false;
            continue;
        }
        // Starts with one empty field, so back() is valid from the first character on.
        std::vector<std::string> theFields(1);
        bool theQuoted = false;
        // Reads quoted CSV fields: a comma inside quotes belongs to the field and a doubled quote
        // stands for one, so "a,""b""",x gives the two fields a,"b" and x.
        for (size_t i = 0; i < theLine.size(); ++i) {
            const char c = theLine[i];
            if (theQuoted) {
                if (c == '"' && i + 1 < theLine.size() && theLine[i + 1] == '"') {
                    theFields.back() += '"';
                    ++i;
                } else if (c == '"') {
                    theQuoted = false;
                } else {
                    theFields.back() += c;
                }
            } else if (c == '"') {
                theQuoted = true;
            } else if (c == ',') {
                theFields.emplace_back();
            } else {
                theFields.back() += c;
            }
        }
        // The first field is the output name and the seventh its hash. Shorter rows are ignored,
        // and of two rows with the same name the later one counts.
        if (theFields.size() >= 7) theHashes[theFields[0]] = theFields[6];
    }
    return theHashes;
}

std::string Page(const std::string& inFile, size_t inPage) { return inFile + " page " + std::to_string(inPage + 1); }

}  // namespace

// Gives one entry a page, empty when the page has no marked text, so the size of the result is
// also the page count. An exception from qpdf for a damaged file passes through to the caller.
std::vector<std::string> MarkedPageTexts(const std::string& inPdfPath)
{
    QPDF theQPDF;
    theQPDF.setSuppressWarnings(true);
    theQPDF.processFile(inPdfPath.c_str());
    std::vector<std::string> theTexts;
    for (QPDFObjectHandle thePage : theQPDF.getAllPages()) {
        std::string theText;
        QPDFObjectHandle theContents = thePage.getKey("/Contents");
        std::vector<QPDFObjectHandle> theStreams;
        // A page may hold one content stream or an array of them; with neither, its text stays
        // empty.
        if (theContents.isArray())
            theStreams = theContents.getArrayAsVector();
        else if (theContents.isStream())
            theStreams.push_back(theContents);
        for (QPDFObjectHandle& theStream : theStreams) {
            // Only streams with this key in their dictionary are read, so a similar number in the
            // document's own text is not taken for a stamped one.
            if (!theStream.isStream() || !theStream.getDict().hasKey("/UndoLevel")) continue;
            TShownStrings theStrings;
            try {
                QPDFObjectHandle::parseContentStream(theStream, &theStrings);
            } catch (const std::exception&) {
                // A stream that breaks off while being parsed adds nothing, not even the strings
                // found before the error.
                continue;
            }
            theText += theStrings.mText + "\n";
        }
        theTexts.push_back(theText);
    }
    return theTexts;
}

// Works in two passes: first the texts of all files are read, since without a plan the number
// pattern is inferred from the whole set, then the numbers are followed page by page across the
// files. What is wrong goes into mFindings, and checking carries on where it can.
TVerifyOutcome VerifyProduction(const std::string& inFolder, const std::optional<TPlan>& inPlan,
                                const TVerifyProgress& inProgress)
{
    TVerifyOutcome theOutcome;
    std::vector<std::string> theFiles;
    if (inPlan) {
        // Keeps plan order and one entry for each document, so theFiles[i] and mDocuments[i]
        // belong together throughout; filtering this list would break that.
        for (const TPlanDocument& theDoc : inPlan->mDocuments) theFiles.push_back(theDoc.mOutput);
    } else {
        std::error_code theError;
        for (const fs::directory_entry& theEntry : fs::directory_iterator(inFolder, theError)) {
            const std::string theName = theEntry.path().filename().string();
            // Leaves out hidden names, among them temporaries of an unfinished save, and files
            // with ".native." in the name, which are not expected to carry numbers.
            if (theEntry.is_regular_file() && theEntry.path().extension() == ".pdf" && theName[0] != '.' &&
                theName.find(".native.") == std::string::npos)
                theFiles.push_back(theName);
        }
        if (theError) {
            theOutcome.mFindings.push_back(inFolder + ": cannot read the folder: " + theError.message());
            return theOutcome;
        }
        // The directory gives no fixed order, while the gap and order checks below need the files
        // in sequence.
        std::sort(theFiles.begin(), theFiles.end(), NaturalLess);
        if (theFiles.empty()) theOutcome.mFindings.push_back(inFolder + ": holds no PDF documents");
    }

    std::vector<std::vector<std::string>> theTexts(theFiles.size());
    // A file that is missing or cannot be read is reported in this pass and left out of the next,
    // where its numbers then also show up as a gap once a later document is read.
    std::vector<bool> theReadable(theFiles.size(), false);
    long long thePagesRead = 0;
    for (size_t i = 0; i < theFiles.size(); ++i) {
        if (inProgress) inProgress(i, theFiles.size(), thePagesRead);
        const std::string thePath = (fs::path(inFolder) / theFiles[i]).string();
        std::error_code theError;
        if (!fs::exists(thePath, theError)) {
            theOutcome.mFindings.push_back(theFiles[i] + ": missing" +
                                           (inPlan ? " (planned " + inPlan->Bates(inPlan->mDocuments[i].mFirst) + "-" +
                                                         inPlan->Bates(inPlan->mDocuments[i].mLast) + ")"
                                                   : std::string()));
            continue;
        }
        try {
            theTexts[i] = MarkedPageTexts(thePath);
            theReadable[i] = true;
            thePagesRead += static_cast<long long>(theTexts[i].size());
        } catch (const std::exception& theError) {
            theOutcome.mFindings.push_back(theFiles[i] + ": cannot be read: " + theError.what());
        }
    }
    if (inProgress) inProgress(theFiles.size(), theFiles.size(), thePagesRead);

    std::string thePrefix;
    int theDigits = 0;
    if (inPlan) {
        thePrefix = inPlan->mPrefix;
        theDigits = inPlan->mDigits;
    } else if (!InferPattern(theTexts, thePrefix, theDigits)) {
        // Said only when nothing else was found, since unreadable files alone can explain why no
        // number turned up.
        if (theOutcome.mFindings.empty()) theOutcome.mFindings.push_back(inFolder + ": no page carries a production number");
        return theOutcome;
    }

    const std::map<std::string, std::string> theLedger = LedgerHashes(inFolder);
    // Maps each number to the first page seen with it, so a repeat can name that page.
    std::map<long long, std::string> theSeen;
    bool theHavePrevious = false;
    long long thePrevious = 0;
    if (inPlan) {
        theHavePrevious = true;
        // Makes the first page answer to the plan: with a start of 1 this is 0, and a set that
        // begins at 5 is reported as a gap from 1 to 4. Without a plan the first number found sets
        // the base.
        thePrevious = inPlan->mStart - 1;
    }
    for (size_t i = 0; i < theFiles.size(); ++i) {
        if (!theReadable[i]) continue;
        ++theOutcome.mDocuments;
        const std::string& theFile = theFiles[i];
        theOutcome.mPages += static_cast<long long>(theTexts[i].size());
        if (inPlan) {
            const TPlanDocument& theDoc = inPlan->mDocuments[i];
            if (static_cast<int64_t>(theTexts[i].size()) != theDoc.mPages)
                theOutcome.mFindings.push_back(theFile + ": " + std::to_string(theTexts[i].size()) + " pages, the plan has " +
                                               std::to_string(theDoc.mPages));
            // The ledger travels with a production; the run's records stay where it ran.
            const auto theInLedger = theLedger.find(theDoc.mOutput);
            const bool theFromLedger = theInLedger != theLedger.end();
            const std::string theRecord = theFromLedger ? theInLedger->second : ReadOutputRecord(inFolder, theDoc.mOutput);
            if (!theRecord.empty()) {
                const std::string theHash = Sha256OfFile((fs::path(inFolder) / theFile).string());
                if (theHash != theRecord)
                    theOutcome.mFindings.push_back(theFile + ": sha256 differs from the one " +
                                                   (theFromLedger ? "the ledger lists" : "the run recorded"));
            } else {
                theOutcome.mFindings.push_back(theFile + ": no recorded sha256 (neither in ledger.csv nor from a finished run)");
            }
            if (!theTexts[i].empty()) {
                const std::vector<long long> theFirst = NumbersIn(theTexts[i][0], thePrefix, theDigits);
                // Compared only when the first page has exactly one number; none or several are
                // reported by the page loop below.
                if (theFirst.size() == 1 && theFirst[0] != theDoc.mFirst)
                    theOutcome.mFindings.push_back(Page(theFile, 0) + ": starts at " + inPlan->Bates(theFirst[0]) +
                                                   ", the plan gives " + inPlan->Bates(theDoc.mFirst));
            }
        }
        for (size_t p = 0; p < theTexts[i].size(); ++p) {
            std::vector<long long> theNumbers = NumbersIn(theTexts[i][p], thePrefix, theDigits);
            std::sort(theNumbers.begin(), theNumbers.end());
            // The same number found twice on a page counts once; only different numbers are
            // reported as more than one.
            theNumbers.erase(std::unique(theNumbers.begin(), theNumbers.end()), theNumbers.end());
            // Serves only to format numbers through Bates, so that findings read alike with and
            // without a plan.
            TPlan theFormat;
            theFormat.mPrefix = thePrefix;
            theFormat.mDigits = theDigits;
            if (theNumbers.empty()) {
                theOutcome.mFindings.push_back(Page(theFile, p) + ": no production number");
                // thePrevious stays as it was, so pages numbered 5, none, 7 give two findings: the
                // bare page, and a gap at 7 because 6 is on no page.
                continue;
            }
            if (theNumbers.size() > 1) {
                std::string theList;
                for (long long n : theNumbers) theList += (theList.empty() ? "" : ", ") + theFormat.Bates(n);
                theOutcome.mFindings.push_back(Page(theFile, p) + ": more than one production number (" + theList + ")");
            }
            // Of several numbers the highest is carried on, as the list is sorted.
            const long long theNumber = theNumbers.back();
            const std::string theHere = Page(theFile, p);
            // emplace does not replace an existing entry, so on a repeat theIt still names the
            // earlier page.
            auto [theIt, theNew] = theSeen.emplace(theNumber, theHere);
            if (!theNew)
                theOutcome.mFindings.push_back(theHere + ": " + theFormat.Bates(theNumber) + " again (also on " + theIt->second + ")");
            if (theHavePrevious && theNumber != thePrevious + 1) {
                // A repeated number lands here too, since it is not above the previous one.
                // Otherwise numbers were left out: 7 after 3 reads "4 to 6 on no page", while 5
                // after 3 names just 4.
                if (theNumber <= thePrevious)
                    theOutcome.mFindings.push_back(theHere + ": " + theFormat.Bates(theNumber) + " out of order (after " +
                                                   theFormat.Bates(thePrevious) + ")");
                else
                    theOutcome.mFindings.push_back(theHere + ": gap before " + theFormat.Bates(theNumber) + " (" +
                                                   theFormat.Bates(thePrevious + 1) +
                                                   (theNumber - 1 > thePrevious + 1 ? " to " + theFormat.Bates(theNumber - 1) : "") +
                                                   " on no page)");
            }
            theHavePrevious = true;
            // Goes on from the number found, not the one expected, so a single gap is reported
            // once and not again on each page after it.
            thePrevious = theNumber;
        }
    }
    // Pages lost at the end have no later page to reveal the gap, so the last number is held
    // against the plan's. Skipped when no document could be read, as each of them already has its
    // own finding.
    if (inPlan && theHavePrevious && !inPlan->mDocuments.empty() && thePrevious < inPlan->mDocuments.back().mLast &&
        theOutcome.mDocuments > 0) {
        TPlan theFormat = *inPlan;
        theOutcome.mFindings.push_back("the set ends at " + theFormat.Bates(thePrevious) + ", the plan at " +
                                       theFormat.Bates(inPlan->mDocuments.back().mLast));
    }
    return theOutcome;
}
