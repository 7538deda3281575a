#include "stamp/tfontlibs.h"

#include <dlfcn.h>

namespace fontlib {

namespace {

#define ORV_FONT_LIB_TEXT2(inName) #inName
#define ORV_FONT_LIB_TEXT(inName) ORV_FONT_LIB_TEXT2(inName)

// Each library by the name its ABI keeps across releases; ICU's carries its major
// version, which its headers (and so the table's function names) are made for.
constexpr char kIcuSoname[] = "libicuuc.so." ORV_FONT_LIB_TEXT(U_ICU_VERSION_MAJOR_NUM);
const char* const kSonames[kLibraryCount] = {"libharfbuzz.so.0", "libharfbuzz-subset.so.0", "libfreetype.so.6",
                                             "libfontconfig.so.1", kIcuSoname};

struct TLoaded {
    TTable mTable;
    std::string mProblem;
    bool mLoaded = false;
};

TLoaded Load()
{
    TLoaded theResult;
    void* theLibraries[kLibraryCount] = {};
    for (int i = 0; i < kLibraryCount; ++i) {
        // Kept for the process: fontconfig's and FreeType's state, and the faces
        // cached for it, point into them.
        theLibraries[i] = dlopen(kSonames[i], RTLD_LAZY | RTLD_LOCAL);
        if (theLibraries[i] == nullptr) {
            const char* theWhy = dlerror();
            theResult.mProblem = theWhy != nullptr ? theWhy : kSonames[i];
            return theResult;
        }
    }
    bool theComplete = true;
#define ORV_FONT_LIB_FIND(inLibrary, inName)                                                          \
    theResult.mTable.inName =                                                                       \
        reinterpret_cast<decltype(&::inName)>(dlsym(theLibraries[inLibrary], ORV_FONT_LIB_TEXT(inName))); \
    if (theComplete && theResult.mTable.inName == nullptr) {                                        \
        theComplete = false;                                                                        \
        theResult.mProblem = std::string(kSonames[inLibrary]) + ": no " ORV_FONT_LIB_TEXT(inName);  \
    }
    ORV_FONT_LIB_FUNCTIONS(ORV_FONT_LIB_FIND)
#undef ORV_FONT_LIB_FIND
    theResult.mLoaded = theComplete;
    return theResult;
}

const TLoaded& Libraries()
{
    static const TLoaded theLibraries = Load();
    return theLibraries;
}

}  // namespace

bool Loaded() { return Libraries().mLoaded; }

const std::string& Problem() { return Libraries().mProblem; }

const TTable& Table() { return Libraries().mTable; }

}  // namespace fontlib
