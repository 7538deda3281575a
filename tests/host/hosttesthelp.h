// Small helpers shared by the host tests.
#pragma once

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orvtest {

inline ASPathName TestPath(const std::string& inPath) { return ASPathFromPlatformPath(inPath.c_str()); }

// Opens a document through the tables (not as a view); the caller closes it.
inline PDDoc OpenPDDoc(const std::string& inPath)
{
    TestHostInit();
    ASPathName thePath = TestPath(inPath);
    PDDoc theDoc = nullptr;
    try {
        theDoc = PDDocOpen(thePath, ASGetDefaultFileSys(), nullptr, true);
    } catch (...) {
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
        throw;
    }
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
    return theDoc;
}

inline void SavePDDoc(PDDoc inDoc, const std::string& inPath)
{
    ASPathName thePath = TestPath(inPath);
    try {
        PDDocSave(inDoc, PDSaveFull, thePath, ASGetDefaultFileSys(), nullptr, nullptr);
    } catch (...) {
        ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
        throw;
    }
    ASFileSysReleasePath(ASGetDefaultFileSys(), thePath);
}

inline ASAtom Atom(const char* inName) { return ASAtomFromString(inName); }

// qpdf --check: 0 clean, 2 errors, 3 warnings only.
inline int QpdfCheck(const std::string& inPath) { return RunCommand({"qpdf", "--check", inPath}).mExitCode; }

}  // namespace orvtest
