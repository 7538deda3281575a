// Ledger, Opticon and Concordance load files of a production (tloadfiles.h).
#include "production/tloadfiles.h"

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <stdexcept>

#include "production/trun.h"
#include "production/tsha256.h"

namespace fs = std::filesystem;

namespace {

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" disk becomes "5"" disk".
std::string CsvField(const std::string& inValue)
{
    if (inValue.find_first_of(",\"\r\n") == std::string::npos) return inValue;
    std::string theOut = "\"";
    for (char c : inValue) theOut += c == '"' ? std::string("\"\"") : std::string(1, c);
    return theOut + "\"";
}

// One UTF-8 sequence at ioAt to its code point; -1 when malformed.
long NextCodePoint(const std::string& inText, size_t& ioAt)
{
    const unsigned char c = static_cast<unsigned char>(inText[ioAt++]);
    if (c < 0x80) return c;
    // The lead byte tells how many continuation bytes follow. A byte from 0x80 to 0xBF cannot lead
    // a sequence and counts as malformed.
    int theMore = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (theMore < 0) return -1;
    // Keeps the lead byte's payload bits: with one byte to follow the mask is 0x1F, so C3 BE gives
    // 3 * 64 + 0x3E = 0xFE.
    long theCode = c & (0x3F >> theMore);
    for (; theMore > 0; --theMore) {
        // Text that ends inside a sequence is malformed too; the bounds test has to come before
        // the byte is read.
        if (ioAt >= inText.size() || (static_cast<unsigned char>(inText[ioAt]) & 0xC0) != 0x80) return -1;
        theCode = (theCode << 6) | (static_cast<unsigned char>(inText[ioAt++]) & 0x3F);
    }
    return theCode;
}

// Windows-1252's bytes 0x80..0x9F.
constexpr long k1252High[32] = {0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, -1,     0x017D, -1,     -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};

// Converts the whole text or returns false at the first character without a Windows-1252 byte;
// outBytes then holds just the part before it.
bool ToWindows1252(const std::string& inUtf8, std::string& outBytes)
{
    outBytes.clear();
    for (size_t i = 0; i < inUtf8.size();) {
        const long theCode = NextCodePoint(inUtf8, i);
        if (theCode < 0) return false;
        // Here the code point and the byte are the same number. U+0080 to U+009F are left to the
        // table, which does not list them, so they fail.
        if (theCode < 0x80 || (theCode >= 0xA0 && theCode <= 0xFF)) {
            outBytes += static_cast<char>(theCode);
            continue;
        }
        int theByte = -1;
        // The index in the table gives the byte: U+20AC is at 0 and becomes 0x80. The -1 slots
        // cannot match, as negative codes have already been turned away.
        for (int b = 0; b < 32; ++b)
            if (k1252High[b] == theCode) theByte = 0x80 + b;
        if (theByte < 0) return false;
        outBytes += static_cast<char>(theByte);
    }
    return true;
}

constexpr const char* kThorn = "\xC3\xBE";  // þ in UTF-8
constexpr char kSeparator = '\x14';

}  // namespace

// Returns -1 when qpdf throws while opening the file or walking its pages, so a caller can tell an
// unreadable file from one with a wrong count.
long long CountPdfPages(const std::string& inPath)
{
    try {
        QPDF theQPDF;
        theQPDF.setSuppressWarnings(true);
        theQPDF.processFile(inPath.c_str());
        return static_cast<long long>(theQPDF.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

// inOutputHashes runs parallel to the plan's documents and must have an entry for each, because it
// is indexed by the document's position.
std::string LedgerCsv(const TPlan& inPlan, const std::vector<std::string>& inOutputHashes)
{
    std::string theOut = "document,source,pages,first,last,input_sha256,output_sha256,native\r\n";
    for (size_t i = 0; i < inPlan.mDocuments.size(); ++i) {
        const TPlanDocument& theDoc = inPlan.mDocuments[i];
        theOut += CsvField(theDoc.mOutput) + "," + CsvField(theDoc.mSource) + "," + std::to_string(theDoc.mPages) + "," +
                  CsvField(inPlan.Bates(theDoc.mFirst)) + "," + CsvField(inPlan.Bates(theDoc.mLast)) + "," + theDoc.mSha256 +
                  "," + inOutputHashes[i] + "," + CsvField(theDoc.mNative) + "\r\n";
    }
    return theOut;
}

std::string OpticonOpt(const TPlan& inPlan)
{
    std::string theOut;
    const std::string theVolume = inPlan.VolumeName();
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        // One row per page, with the document mark and page count on the first alone. Three pages
        // starting at number 10 give rows for 10, 11 and 12; the first ends in "Y,,,3", the others
        // have those fields empty. A document of no pages gets no row.
        for (int64_t thePage = 0; thePage < theDoc.mPages; ++thePage) {
            theOut += inPlan.Bates(theDoc.mFirst + thePage) + "," + theVolume + "," + theDoc.mOutput + "," +
                      (thePage == 0 ? "Y" : "") + ",,," + (thePage == 0 ? std::to_string(theDoc.mPages) : "") + "\r\n";
        }
    }
    return theOut;
}

// Builds the whole file in memory and throws at the first value it cannot hold, naming the
// document. Like LedgerCsv it needs one hash per document, in plan order.
std::string ConcordanceDat(const TPlan& inPlan, const std::vector<std::string>& inOutputHashes, TDatEncoding inEncoding)
{
    auto Row = [&](const std::vector<std::string>& inFields, const std::string& inWhose) {
        std::string theRow;
        for (size_t i = 0; i < inFields.size(); ++i) {
            const std::string& theValue = inFields[i];
            // Values are written without any escaping, so one holding a delimiter or a line break
            // would shift the fields or split the row for whoever reads it.
            if (theValue.find(kThorn) != std::string::npos || theValue.find(kSeparator) != std::string::npos ||
                theValue.find_first_of("\r\n") != std::string::npos)
                throw std::runtime_error(inWhose + ": the value '" + theValue +
                                         "' holds the load file's quote, separator or a line break");
            if (i > 0) theRow += kSeparator;
            theRow += std::string(kThorn) + theValue + kThorn;
        }
        theRow += "\r\n";
        if (inEncoding == TDatEncoding::kUtf8Bom) return theRow;
        std::string theBytes;
        // The finished row is converted, delimiters included: the two-byte thorn becomes the
        // single byte 0xFE and the separator stays as it is.
        if (!ToWindows1252(theRow, theBytes))
            throw std::runtime_error(inWhose + ": a value has characters Windows-1252 cannot hold; use --encoding utf-8");
        return theBytes;
    };
    // The byte order mark goes in once, ahead of the header row, and only for UTF-8.
    std::string theOut = inEncoding == TDatEncoding::kUtf8Bom ? "\xEF\xBB\xBF" : "";
    theOut += Row({"BEGBATES", "ENDBATES", "PGCOUNT", "FILENAME", "SOURCEPATH", "SHA256", "PRODSHA256", "NATIVEFILE"}, "header");
    for (size_t i = 0; i < inPlan.mDocuments.size(); ++i) {
        const TPlanDocument& theDoc = inPlan.mDocuments[i];
        theOut += Row({inPlan.Bates(theDoc.mFirst), inPlan.Bates(theDoc.mLast), std::to_string(theDoc.mPages),
                       fs::path(theDoc.mSource).filename().string(), theDoc.mSource, theDoc.mSha256, inOutputHashes[i],
                       theDoc.mNative},
                      theDoc.mOutput + " (" + theDoc.mSource + ")");
    }
    return theOut;
}

// Checks the output of every document before writing anything, collecting all problems instead of
// stopping at the first. The load files are written only when the list is still empty.
TAssembleOutcome AssembleProduction(const TPlan& inPlan, const std::string& inOutFolder, TDatEncoding inEncoding)
{
    TAssembleOutcome theOutcome;
    std::vector<std::string> theHashes;
    for (const TPlanDocument& theDoc : inPlan.mDocuments) {
        const std::string theName = theDoc.mOutput + " (" + theDoc.mSource + ", " + inPlan.Bates(theDoc.mFirst) + "-" +
                                    inPlan.Bates(theDoc.mLast) + ")";
        const std::string thePath = (fs::path(inOutFolder) / theDoc.mOutput).string();
        std::string theHash;
        std::error_code theError;
        // With an error code passed in, exists does not throw; a path that cannot be examined is
        // reported as missing.
        if (!fs::exists(thePath, theError)) {
            theOutcome.mProblems.push_back(theName + ": missing");
            // An empty entry keeps theHashes in step with the plan's documents.
            theHashes.emplace_back();
            continue;
        }
        try {
            theHash = Sha256OfFile(thePath);
        } catch (const std::exception& theError) {
            // The hash stays empty and the remaining checks still run, so one unreadable file can
            // add several problems.
            theOutcome.mProblems.push_back(theName + ": " + theError.what());
        }
        theHashes.push_back(theHash);
        // The record tells a finished output from one that merely exists; comparing its hash then
        // shows whether the file has changed since the run.
        const std::string theRecord = ReadOutputRecord(inOutFolder, theDoc.mOutput);
        if (theRecord.empty())
            theOutcome.mProblems.push_back(theName + ": not finished (no record of a finished run)");
        else if (theRecord != theHash)
            theOutcome.mProblems.push_back(theName + ": differs from the output the run recorded (sha256)");
        const long long thePages = CountPdfPages(thePath);
        if (thePages != theDoc.mPages)
            theOutcome.mProblems.push_back(theName + ": " + (thePages < 0 ? std::string("cannot be read")
                                                                          : std::to_string(thePages) + " pages") +
                                           ", the plan has " + std::to_string(theDoc.mPages));
        if (!theDoc.mNative.empty()) {
            const std::string theNative = (fs::path(inOutFolder) / theDoc.mNative).string();
            std::string theNativeHash;
            try {
                theNativeHash = Sha256OfFile(theNative);
            } catch (const std::exception&) {
            }
            // The copy must have the source's hash. When it cannot be read theNativeHash stays
            // empty, so missing, unreadable and altered copies share this message.
            if (theNativeHash != theDoc.mSha256)
                theOutcome.mProblems.push_back(theDoc.mNative + ": the native file's copy is missing or differs from the source");
        }
    }
    if (!theOutcome.mProblems.empty()) return theOutcome;
    const std::string theVolume = inPlan.VolumeName();
    try {
        // All three texts are built before the first write, so a value ConcordanceDat refuses ends
        // up as a problem with no load file written.
        const std::string theDat = ConcordanceDat(inPlan, theHashes, inEncoding);
        const std::vector<std::pair<std::string, std::string>> theFiles = {
            {"ledger.csv", LedgerCsv(inPlan, theHashes)}, {theVolume + ".opt", OpticonOpt(inPlan)}, {theVolume + ".dat", theDat}};
        for (const auto& [theName, theBytes] : theFiles) {
            const std::string thePath = (fs::path(inOutFolder) / theName).string();
            WriteFileAtomically(thePath, theBytes);
            // Noted after each successful write: if a later file fails, mWritten lists the ones
            // already in place and mProblems holds the reason.
            theOutcome.mWritten.push_back(thePath);
        }
    } catch (const std::exception& theError) {
        theOutcome.mProblems.push_back(theError.what());
    }
    return theOutcome;
}
