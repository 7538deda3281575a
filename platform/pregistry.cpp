/*
 * Imitates a small read-only registry: a fixed table of keys whose one value is the installation
 * folder. PRegOpenKey finds a table entry and hands out a heap record that points to it,
 * PRegQueryValue checks the value name against that entry and copies the folder, and PRegCloseKey
 * frees the record. The folder is worked out at each query, so a key already open answers with a
 * folder set later. One mutex guards the folder override and the hidden switch.
 */
#include "platform/pregistry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct TKnownKey {
    PRegRoot mRoot;
    const char* mSubKey;
    const char* mValueName;  // the value that holds the folder; nullptr: the default value
};

// The keys under which the host records its installation folder.
const TKnownKey kKnownKeys[] = {
    {PRegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe", "Path"},
    {PRegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroEx32.exe", "Path"},
    {PRegRoot::kClassesRoot, "Software\\Adobe\\AcrobatExchange\\InstallPath", nullptr},
};

std::mutex gRegistryMutex;
// Empty means no override, and the environment is asked instead.
std::string gInstallFolder;
bool gKeysHidden = false;

bool SameKeyName(const char* inA, const char* inB)
{
    // Key names compare without regard to case, as the system's do.
    for (; *inA != '\0' && *inB != '\0'; ++inA, ++inB) {
        char a = *inA, b = *inB;
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    // The loop stops at the end of the shorter name, so both must end here: "Path" does not match
    // "Paths".
    return *inA == '\0' && *inB == '\0';
}

// A variable that is set but empty is passed over. ORVELLE_HOME is taken as it stands, while the
// others get a subfolder added: XDG_DATA_HOME "/data" gives "/data/orvelle".
std::string EnvironmentFolder()
{
    const char* theHome = std::getenv("ORVELLE_HOME");
    if (theHome != nullptr && theHome[0] != '\0')
        return theHome;
    const char* theData = std::getenv("XDG_DATA_HOME");
    if (theData != nullptr && theData[0] != '\0')
        return std::string(theData) + "/orvelle";
    const char* theUser = std::getenv("HOME");
    if (theUser != nullptr && theUser[0] != '\0')
        return std::string(theUser) + "/.local/share/orvelle";
    return std::string();
}

}  // namespace

// What a PRegKey points to. The table entry is static, so the record is all there is to free.
struct PRegKeyRec {
    const TKnownKey* mKey;
};

std::string PRegGetInstallFolder()
{
    {
        std::lock_guard<std::mutex> theLock(gRegistryMutex);
        if (!gInstallFolder.empty())
            return gInstallFolder;
    }
    return EnvironmentFolder();
}

void PRegSetInstallFolder(const std::string& inFolder)
{
    std::lock_guard<std::mutex> theLock(gRegistryMutex);
    gInstallFolder = inFolder;
}

void PRegSetKeysHidden(bool inHidden)
{
    std::lock_guard<std::mutex> theLock(gRegistryMutex);
    gKeysHidden = inHidden;
}

// On success the caller owns the new record and must hand it to PRegCloseKey.
bool PRegOpenKey(PRegRoot inRoot, const char* inSubKey, PRegKey* outKey)
{
    if (outKey == nullptr)
        return false;
    *outKey = nullptr;
    // The caller's handle is already null here, so each failure below leaves it with no key.
    if (inSubKey == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> theLock(gRegistryMutex);
        // Tested at opening only; a key opened before the hiding still answers queries.
        if (gKeysHidden)
            return false;
    }
    for (const TKnownKey& theKey : kKnownKeys) {
        if (theKey.mRoot == inRoot && SameKeyName(theKey.mSubKey, inSubKey)) {
            *outKey = new PRegKeyRec{&theKey};
            return true;
        }
    }
    return false;
}

bool PRegQueryValue(PRegKey inKey, const char* inValueName, char* outBuffer, size_t inBufferSize)
{
    if (inKey == nullptr || outBuffer == nullptr)
        return false;
    const bool theWantsDefault = inValueName == nullptr || inValueName[0] == '\0';
    const bool theKeyUsesDefault = inKey->mKey->mValueName == nullptr;
    // A key answers either its default value or its named one, not both: "Path" fails on the
    // InstallPath key, and an empty name fails on the App Paths keys.
    if (theWantsDefault != theKeyUsesDefault)
        return false;
    if (!theWantsDefault && !SameKeyName(inValueName, inKey->mKey->mValueName))
        return false;
    // This call takes gRegistryMutex, which is not recursive, so the lock must not be held here.
    const std::string theFolder = PRegGetInstallFolder();
    // The terminator needs a byte too: a folder of 10 characters fits a buffer of 11, not one of
    // 10.
    if (theFolder.empty() || theFolder.size() + 1 > inBufferSize)
        return false;
    std::memcpy(outBuffer, theFolder.c_str(), theFolder.size() + 1);
    return true;
}

void PRegCloseKey(PRegKey inKey)
{
    delete inKey;
}
