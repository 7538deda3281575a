/*
 * Gives the preferences tests a folder of their own and the means to fill and watch it. The
 * fixture points the host at a temporary folder for its lifetime, WritePdfWithInfo puts a
 * hand-built document there for the code under test to read, and StampOf tells whether a file was
 * written again between two calls.
 */
#include "tests/prefs/prefstesthelp.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/pregistry.h"

namespace prefstest {

TPrefsFixture::TPrefsFixture()
{
    orvtest::TestHostInit();
    PRegSetKeysHidden(false);
    PRegSetInstallFolder(mHome.Path());
}

// Resets the folder setting while mHome still exists, as members are destroyed after this body.
TPrefsFixture::~TPrefsFixture()
{
    PRegSetKeysHidden(false);
    PRegSetInstallFolder("");
}

void WritePdfWithInfo(const std::string& inPath, const std::string& inInfoEntries, bool inWithInfo)
{
    std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 270 270] >>",
        "<< " + inInfoEntries + " >>",
    };
    // The information dictionary is the last object, so dropping it leaves the numbers 1 to 3 of
    // the others unchanged.
    if (!inWithInfo)
        theObjects.pop_back();
    std::string theFile = "%PDF-1.4\n";
    std::vector<size_t> theOffsets;
    for (size_t i = 0; i < theObjects.size(); ++i) {
        // Taken before the object is appended, so it is the offset of its first byte: 9 for object
        // 1, just after the header line.
        theOffsets.push_back(theFile.size());
        theFile += std::to_string(i + 1) + " 0 obj\n" + theObjects[i] + "\nendobj\n";
    }
    const size_t theXref = theFile.size();
    theFile += "xref\n0 " + std::to_string(theObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t theOffset : theOffsets) {
        char theLine[32];
        // A cross-reference entry must be exactly 20 bytes long, including the space before the
        // line end.
        std::snprintf(theLine, sizeof(theLine), "%010zu 00000 n \n", theOffset);
        theFile += theLine;
    }
    theFile += "trailer\n<< /Size " + std::to_string(theObjects.size() + 1) + " /Root 1 0 R";
    if (inWithInfo)
        theFile += " /Info 4 0 R";
    theFile += " >>\nstartxref\n" + std::to_string(theXref) + "\n%%EOF\n";
    std::filesystem::create_directories(std::filesystem::path(inPath).parent_path());
    std::ofstream theOut(inPath, std::ios::binary);
    theOut << theFile;
}

TFileStamp StampOf(const std::string& inPath)
{
    struct stat theInfo;
    TFileStamp theStamp;
    // A file that cannot be read gives a stamp of zeros and no error.
    if (stat(inPath.c_str(), &theInfo) == 0) {
        theStamp.mModified = static_cast<long long>(theInfo.st_mtim.tv_sec) * 1000000000LL + theInfo.st_mtim.tv_nsec;
        theStamp.mInode = theInfo.st_ino;
    }
    return theStamp;
}

ASAtom Atom(const char* inName) { return ASAtomFromString(inName); }

}  // namespace prefstest
