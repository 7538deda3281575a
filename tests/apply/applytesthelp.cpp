/*
 * Builds page content out of Cos objects and reads it back for the tests, with nothing kept
 * between calls. Streams made by NewStream enter a page through SetContents or the code under
 * test; ContentsElements then takes the content array as it stands, and Layout and MarkedCount
 * work on that list. A page whose content is a single stream or absent therefore gives an empty
 * layout and no marks.
 */
#include "tests/apply/applytesthelp.h"

#include <fstream>

namespace applytest {

ASAtom Atom(const char* inName)
{
    return ASAtomFromString(inName);
}

CosObj NewStream(PDDoc inDoc, const std::string& inBytes, bool inMarked)
{
    CosDoc theCosDoc = PDDocGetCosDoc(inDoc);
    CosObj theDict = CosNewDict(theCosDoc, false, 2);
    CosDictPut(theDict, Atom("Length"), CosNewInteger(theCosDoc, false, static_cast<ASInt32>(inBytes.size())));
    if (inMarked)
        CosDictPut(theDict, Atom("UndoLevel"), CosNewInteger(theCosDoc, false, 1));
    ASStm theStream = ASMemStmRdOpen(inBytes.data(), inBytes.size());
    // The stream is indirect, so that content arrays can refer to it and Layout can find it again
    // by identity. The bytes are stored without encoding, which is why the dictionary needs no
    // Filter.
    CosObj theResult = CosNewStream(theCosDoc, true, theStream, 0, false, theDict, CosNewNull(),
                                    static_cast<ASInt32>(inBytes.size()));
    ASStmClose(theStream);
    return theResult;
}

std::vector<CosObj> ContentsElements(PDPage inPage)
{
    std::vector<CosObj> theElements;
    CosObj theContents = CosDictGet(PDPageGetCosObj(inPage), Atom("Contents"));
    if (CosObjGetType(theContents) != CosArray)
        return theElements;
    for (ASTCount i = 0; i < CosArrayLength(theContents); ++i)
        theElements.push_back(CosArrayGet(theContents, i));
    return theElements;
}

CosType ContentsType(PDPage inPage)
{
    return CosObjGetType(CosDictGet(PDPageGetCosObj(inPage), Atom("Contents")));
}

void SetContents(PDPage inPage, CosObj inContents)
{
    CosDictPut(PDPageGetCosObj(inPage), Atom("Contents"), inContents);
}

CosObj SaveStream(PDPage inPage, const char* inKey)
{
    CosObj theSaveStreams = CosDictGet(PDPageGetCosObj(inPage), Atom("SaveStreams"));
    if (CosObjGetType(theSaveStreams) != CosDict)
        return CosNewNull();
    return CosDictGet(theSaveStreams, Atom(inKey));
}

std::string Layout(PDPage inPage, const std::map<std::string, CosObj>& inNames)
{
    std::map<std::string, CosObj> theNames = inNames;
    theNames["q"] = SaveStream(inPage, "q");
    theNames["Q"] = SaveStream(inPage, "Q");
    std::string theLayout;
    for (const CosObj& theElement : ContentsElements(inPage)) {
        std::string theName = "?";
        for (const auto& [theKey, theObj] : theNames) {
            // An absent q or Q stream is a null object and is skipped; otherwise it could give its
            // name to a null element of the array.
            if (CosObjGetType(theObj) != CosNull && CosObjEqual(theObj, theElement)) {
                theName = theKey;
                break;
            }
        }
        if (!theLayout.empty())
            theLayout += ' ';
        theLayout += theName;
    }
    return theLayout;
}

int MarkedCount(PDPage inPage)
{
    int theCount = 0;
    for (const CosObj& theElement : ContentsElements(inPage)) {
        if (CosObjGetType(theElement) != CosStream)
            continue;
        // The type alone decides, as in IsMarked of tundo.cpp; the value of the mark is not looked
        // at.
        if (CosObjGetType(CosDictGet(CosStreamDict(theElement), Atom("UndoLevel"))) == CosInteger)
            ++theCount;
    }
    return theCount;
}

std::vector<int> MarkedPages(PDDoc inDoc)
{
    std::vector<int> thePages;
    for (int i = 0; i < PDDocGetNumPages(inDoc); ++i) {
        TPage thePage(inDoc, i);
        if (MarkedCount(thePage) > 0)
            thePages.push_back(i);
    }
    return thePages;
}

void WriteStampFile(const std::string& inPath, const std::vector<std::string>& inLines)
{
    // Binary mode keeps platforms that translate line ends from writing CR CR LF.
    std::ofstream theFile(inPath, std::ios::binary);
    for (const std::string& theLine : inLines)
        theFile << theLine << "\r\n";
}

}  // namespace applytest
