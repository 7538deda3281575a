// Helpers of the preferences tests: a preferences folder of the test's own, and
// preferences documents written byte by byte with chosen information entries.
#pragma once

#include <string>

#include "tests/support/testsupport.h"

namespace prefstest {

// Starts the host, points the plug-ins folder at a fresh temporary folder and
// captures alerts; everything is put back at the end.
class TPrefsFixture {
public:
    TPrefsFixture();
    ~TPrefsFixture();
    TPrefsFixture(const TPrefsFixture&) = delete;
    TPrefsFixture& operator=(const TPrefsFixture&) = delete;

    std::string Folder() const { return mHome.File("plug_ins"); }
    std::string PrefsPath() const { return mHome.File("plug_ins/Orvelle.pdf"); }
    const std::string& Home() const { return mHome.Path(); }

private:
    orvtest::TTempDir mHome;
};

// A one-page PDF whose information dictionary holds inInfoEntries (PDF syntax, e.g.
// "/DefaultSize 0 /DefaultMessage null"); with inWithInfo false it has none.
void WritePdfWithInfo(const std::string& inPath, const std::string& inInfoEntries, bool inWithInfo = true);

// Modification time (nanoseconds) and inode of a file.
struct TFileStamp {
    long long mModified = 0;
    unsigned long long mInode = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const std::string& inPath);

ASAtom Atom(const char* inName);

}  // namespace prefstest
