#include "apps/orvelle/uiscript.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "apps/orvelle/cli.h"
#include "host/hostapp.h"
#include "host/loader.h"
#include "platform/pchoosers.h"
#include "platform/pheadless.h"

namespace {

bool ParseInt(const std::string& inWord, long* outValue)
{
    if (inWord.empty())
        return false;
    char* theEnd = nullptr;
    errno = 0;
    const long theValue = std::strtol(inWord.c_str(), &theEnd, 10);
    if (errno != 0 || theEnd == nullptr || *theEnd != '\0')
        return false;
    *outValue = theValue;
    return true;
}

std::string Unescape(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        if (c != '\\' || i + 1 >= inText.size()) {
            theText += c;
            continue;
        }
        const char theNext = inText[++i];
        switch (theNext) {
        case 'n':
            theText += '\n';
            break;
        case 't':
            theText += '\t';
            break;
        case 's':
            theText += ' ';
            break;
        default:  // \\, \# and anything else stand for themselves
            theText += theNext;
            break;
        }
    }
    return theText;
}

// Shows text with its line breaks and tabs as escapes, on one line.
std::string Escape(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        if (c == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            theText += "\\n";
        else if (c == '\t')
            theText += "\\t";
        else if (c == '\\')
            theText += "\\\\";
        else
            theText += c;
    }
    return theText;
}

// Line breaks of a multi-line edit compare as line feeds.
std::string Normalised(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
            continue;
        theText += inText[i];
    }
    return theText;
}

const char* KindName(PControlKind inKind)
{
    switch (inKind) {
    case PControlKind::kPushButton:
        return "button";
    case PControlKind::kDefPushButton:
        return "default-button";
    case PControlKind::kAutoRadioButton:
        return "auto-radio";
    case PControlKind::kRadioButton:
        return "radio";
    case PControlKind::kEdit:
        return "edit";
    case PControlKind::kLabel:
        return "label";
    case PControlKind::kStatic:
        return "static";
    case PControlKind::kGroupBox:
        return "group";
    case PControlKind::kPicture:
        return "picture";
    case PControlKind::kComboBox:
        return "combo";
    case PControlKind::kListBox:
        return "list";
    case PControlKind::kScrollBar:
        return "scroll-bar";
    }
    return "control";
}

bool IsButtonKind(PControlKind inKind)
{
    return inKind == PControlKind::kPushButton || inKind == PControlKind::kDefPushButton ||
           inKind == PControlKind::kAutoRadioButton || inKind == PControlKind::kRadioButton;
}

std::string Quoted(const std::string& inText)
{
    return "\"" + Escape(inText) + "\"";
}

// How many words after the verb each line takes (the TEXT or PATH not counted),
// and whether a TEXT or PATH follows.
struct TVerbShape {
    const char* mVerb;
    const char* mSub;  // second word, or null
    size_t mWords;     // words after the verb (and the second word), before TEXT
    bool mText;        // a TEXT/PATH follows (may be empty for type)
};

const TVerbShape kShapes[] = {
    {"type", nullptr, 1, true},         {"click", nullptr, 1, false},
    {"scroll", nullptr, 2, false},
    {"select", nullptr, 2, false},      {"focus", nullptr, 1, false},
    {"key", nullptr, 1, false},         {"close", nullptr, 0, false},
    {"answer", "open", 0, true},        {"answer", "save", 0, true},
    {"answer", "cancel", 0, false},     {"expect", "text", 1, true},
    {"expect", "enabled", 2, false},    {"expect", "checked", 2, false},
    {"expect", "selection", 2, false},  {"expect", "title", 0, true},
    {"expect", "alert", 0, true},       {"expect", "position", 2, false},
    {"expect", "color", 4, false},      {"expect", "count", 2, false},
    {"expect", "entry", 2, true},
};

}  // namespace

// ---------------------------------------------------------------------------
// Reading

bool TUiScript::LoadFile(const std::string& inPath, std::string& outError)
{
    std::ifstream theFile(inPath, std::ios::binary);
    if (!theFile) {
        outError = inPath + ": cannot read the UI script";
        return false;
    }
    std::stringstream theText;
    theText << theFile.rdbuf();
    return LoadText(theText.str(), inPath, outError);
}

bool TUiScript::LoadText(const std::string& inText, const std::string& inName, std::string& outError)
{
    mName = inName;
    std::istringstream theStream(inText);
    std::string theLine;
    int theNumber = 0;
    while (std::getline(theStream, theLine)) {
        ++theNumber;
        if (!ParseLine(theLine, theNumber, outError))
            return false;
    }
    return true;
}

bool TUiScript::AddLine(const std::string& inLine, std::string& outError)
{
    return ParseLine(inLine, static_cast<int>(mLines.size()) + 1, outError);
}

bool TUiScript::ParseLine(const std::string& inRaw, int inNumber, std::string& outError)
{
    // Cut the comment: the first "#" that no backslash escapes.
    std::string theLine;
    for (size_t i = 0; i < inRaw.size(); ++i) {
        if (inRaw[i] == '\\' && i + 1 < inRaw.size()) {
            theLine += inRaw[i];
            theLine += inRaw[++i];
            continue;
        }
        if (inRaw[i] == '#')
            break;
        theLine += inRaw[i];
    }
    while (!theLine.empty() && (theLine.back() == ' ' || theLine.back() == '\t' || theLine.back() == '\r'))
        theLine.pop_back();
    size_t theAt = theLine.find_first_not_of(" \t");
    if (theAt == std::string::npos)
        return true;

    const std::string theWhere = mName + ":" + std::to_string(inNumber) + ": ";
    TUiLine theParsed;
    theParsed.mNumber = inNumber;
    // Takes the next word; false at the end of the line.
    auto theNextWord = [&](std::string& outWord) {
        theAt = theLine.find_first_not_of(" \t", theAt);
        if (theAt == std::string::npos)
            return false;
        const size_t theEnd = theLine.find_first_of(" \t", theAt);
        outWord = theLine.substr(theAt, theEnd == std::string::npos ? std::string::npos : theEnd - theAt);
        theAt = theEnd == std::string::npos ? theLine.size() : theEnd;
        return true;
    };
    std::string theVerb;
    theNextWord(theVerb);
    theParsed.mWords.push_back(theVerb);

    const TVerbShape* theShape = nullptr;
    std::string theSub;
    for (const TVerbShape& theCandidate : kShapes) {
        if (theVerb != theCandidate.mVerb)
            continue;
        if (theCandidate.mSub == nullptr) {
            theShape = &theCandidate;
            break;
        }
        if (theSub.empty() && !theNextWord(theSub)) {
            outError = theWhere + "\"" + theVerb + "\" needs more words";
            return false;
        }
        if (theSub == theCandidate.mSub) {
            theShape = &theCandidate;
            break;
        }
    }
    if (theVerb == "answer" && theSub == "color") {
        // answer color R G B | answer color cancel
        theParsed.mWords.push_back(theSub);
        std::string theWord;
        while (theNextWord(theWord))
            theParsed.mWords.push_back(theWord);
        long theValue = 0;
        const bool theCancel = theParsed.mWords.size() == 3 && theParsed.mWords[2] == "cancel";
        bool theColor = theParsed.mWords.size() == 5;
        for (size_t i = 2; theColor && i < 5; ++i)
            theColor = ParseInt(theParsed.mWords[i], &theValue) && theValue >= 0 && theValue <= 255;
        if (!theCancel && !theColor) {
            outError = theWhere + "\"answer color\" takes R G B (0 to 255) or cancel";
            return false;
        }
        mLines.push_back(theParsed);
        return true;
    }
    if (theShape == nullptr) {
        outError = theWhere + "unknown action \"" + theVerb + (theSub.empty() ? "" : " " + theSub) + "\"";
        return false;
    }
    if (theShape->mSub != nullptr)
        theParsed.mWords.push_back(theSub);
    for (size_t i = 0; i < theShape->mWords; ++i) {
        std::string theWord;
        if (!theNextWord(theWord)) {
            outError = theWhere + "\"" + theVerb + "\" needs more words";
            return false;
        }
        theParsed.mWords.push_back(theWord);
    }
    if (theShape->mText) {
        // The rest after one blank, as it is.
        std::string theRest = theAt < theLine.size() ? theLine.substr(theAt + 1) : std::string();
        theParsed.mText = Unescape(theRest);
        if (theVerb == "answer" && theParsed.mText.empty()) {
            outError = theWhere + "\"answer " + theSub + "\" needs a path";
            return false;
        }
    } else {
        std::string theExtra;
        if (theNextWord(theExtra)) {
            // scroll thumb POS takes one more word.
            if (theVerb == "scroll") {
                theParsed.mWords.push_back(theExtra);
            } else {
                outError = theWhere + "unexpected \"" + theExtra + "\"";
                return false;
            }
        }
    }
    // Numbers where numbers belong.
    const size_t theFirstNumber = theShape->mSub != nullptr ? 2 : 1;
    for (size_t i = theFirstNumber; i < theParsed.mWords.size(); ++i) {
        long theValue = 0;
        if (theVerb == "key" || (theVerb == "scroll" && i == 2))
            continue;
        if (!ParseInt(theParsed.mWords[i], &theValue)) {
            outError = theWhere + "\"" + theParsed.mWords[i] + "\" is not a number";
            return false;
        }
    }
    mLines.push_back(theParsed);
    return true;
}

// ---------------------------------------------------------------------------
// Running

bool TUiScript::Fail(const TUiLine& inLine, const std::string& inWhy)
{
    mFailed = true;
    mFailure = mName + ":" + std::to_string(inLine.mNumber) + ": " + inWhy;
    return false;
}

bool TUiScript::IsAction(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    return theVerb != "answer" && theVerb != "expect";
}

bool TUiScript::Step()
{
    while (!mFailed && mNext < mLines.size()) {
        const TUiLine& theLine = mLines[mNext++];
        if (IsAction(theLine))
            return Perform(theLine);
        if (!Check(theLine))
            return false;
    }
    return false;
}

void TUiScript::RunLeadingAnswers()
{
    while (!mFailed && mNext < mLines.size() && mLines[mNext].mWords[0] == "answer")
        Check(mLines[mNext++]);
}

void TUiScript::RunRest()
{
    while (!mFailed && mNext < mLines.size()) {
        const TUiLine& theLine = mLines[mNext++];
        if (IsAction(theLine)) {
            Fail(theLine, "no dialog is open");
            return;
        }
        if (!Check(theLine))
            return;
    }
}

bool TUiScript::Perform(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    PWindow theDialog = PGetActiveDialog();
    if (theDialog == nullptr)
        return Fail(inLine, "no dialog is open");
    if (theVerb == "close") {
        if (!PUserClose(theDialog))
            return Fail(inLine, "the dialog cannot be closed");
        return true;
    }
    if (theVerb == "key") {
        const std::string& theKey = inLine.mWords[1];
        PKey theCode = kPKeyReturn;
        if (theKey == "return" || theKey == "enter")
            theCode = kPKeyReturn;
        else if (theKey == "escape")
            theCode = kPKeyEscape;
        else if (theKey == "tab")
            theCode = kPKeyTab;
        else
            return Fail(inLine, "unknown key \"" + theKey + "\" (return, escape or tab)");
        if (!PUserKey(theDialog, theCode))
            return Fail(inLine, "the key " + theKey + " does nothing here (its button is disabled)");
        return true;
    }

    long theId = 0;
    ParseInt(inLine.mWords[1], &theId);
    PWindow theControl = PGetDlgItem(theDialog, static_cast<int>(theId));
    const std::string theName = "control " + inLine.mWords[1];
    if (theControl == nullptr)
        return Fail(inLine, "the dialog \"" + PGetWindowTextString(theDialog) + "\" has no " + theName);
    if (!PIsWindowEnabled(theControl))
        return Fail(inLine, theName + " is disabled");
    const PControlKind theKind = PGetControlKind(theControl);

    if (theVerb == "type") {
        if (!PUserType(theControl, inLine.mText.c_str()))
            return Fail(inLine, "cannot type into " + theName + " (a " + KindName(theKind) + ")");
        return true;
    }
    if (theVerb == "click") {
        if (!IsButtonKind(theKind))
            return Fail(inLine, "cannot click " + theName + " (a " + KindName(theKind) + ")");
        if (!PUserClick(theControl))
            return Fail(inLine, "the click on " + theName +
                                    " came to nothing: moving the focus to it disabled it or closed the dialog");
        return true;
    }
    if (theVerb == "focus") {
        if (!PUserFocus(theControl))
            return Fail(inLine, theName + " (a " + KindName(theKind) + ") cannot take the focus");
        return true;
    }
    if (theVerb == "select") {
        long theEntry = 0;
        ParseInt(inLine.mWords[2], &theEntry);
        // Combo boxes count from 1 as the control functions do, list boxes from 0.
        const long theIndex = theKind == PControlKind::kComboBox ? theEntry - 1 : theEntry;
        if (theKind != PControlKind::kComboBox && theKind != PControlKind::kListBox)
            return Fail(inLine, theName + " is a " + KindName(theKind) + ", not a combo box or list box");
        const int theCount = PListGetCount(theControl);
        if (theIndex < 0 || theIndex >= theCount)
            return Fail(inLine, theName + " has no entry " + inLine.mWords[2] + " (it has " + std::to_string(theCount) +
                                    (theKind == PControlKind::kComboBox ? ", counted from 1)" : ", counted from 0)"));
        PUserSelect(theControl, static_cast<int>(theIndex));
        return true;
    }
    if (theVerb == "scroll") {
        if (theKind != PControlKind::kScrollBar)
            return Fail(inLine, theName + " is a " + KindName(theKind) + ", not a scroll bar");
        if (inLine.mWords.size() < 3)
            return Fail(inLine, "scroll needs line-up, line-down, page-up, page-down or thumb POS");
        const std::string& theWhat = inLine.mWords[2];
        PScrollRequest theRequest = kPSBLineUp;
        long thePosition = 0;
        if (theWhat == "line-up")
            theRequest = kPSBLineUp;
        else if (theWhat == "line-down")
            theRequest = kPSBLineDown;
        else if (theWhat == "page-up")
            theRequest = kPSBPageUp;
        else if (theWhat == "page-down")
            theRequest = kPSBPageDown;
        else if (theWhat == "thumb" && inLine.mWords.size() == 4 && ParseInt(inLine.mWords[3], &thePosition))
            theRequest = kPSBThumbPosition;
        else
            return Fail(inLine, "scroll needs line-up, line-down, page-up, page-down or thumb POS");
        if (theRequest != kPSBThumbPosition && inLine.mWords.size() != 3)
            return Fail(inLine, "unexpected \"" + inLine.mWords[3] + "\"");
        PUserScroll(theControl, theRequest, static_cast<int>(thePosition));
        return true;
    }
    return Fail(inLine, "unknown action \"" + theVerb + "\"");
}

bool TUiScript::Check(const TUiLine& inLine)
{
    const std::string& theVerb = inLine.mWords[0];
    const std::string& theSub = inLine.mWords[1];
    if (theVerb == "answer") {
        if (theSub == "open" || theSub == "save")
            PGetHeadlessChooser().PushPath(inLine.mText);
        else if (theSub == "cancel")
            PGetHeadlessChooser().PushCancel();
        else if (inLine.mWords.size() == 3)
            PQueueColorCancel();
        else
            PQueueColorAnswer(PRGB(static_cast<uint32_t>(std::stol(inLine.mWords[2])),
                                   static_cast<uint32_t>(std::stol(inLine.mWords[3])),
                                   static_cast<uint32_t>(std::stol(inLine.mWords[4]))));
        return true;
    }

    if (theSub == "alert") {
        // The alerts the plug-in showed, as the run recorded them.
        const std::vector<TRunAlert>& theAlerts = CliRun().Alerts();
        for (size_t i = mAlertsChecked; i < theAlerts.size(); ++i) {
            if (theAlerts[i].mFromHost && theAlerts[i].mText == inLine.mText) {
                mAlertsChecked = i + 1;
                return true;
            }
        }
        std::string theShown;
        for (size_t i = mAlertsChecked; i < theAlerts.size(); ++i) {
            if (theAlerts[i].mFromHost)
                theShown += (theShown.empty() ? "" : ", ") + Quoted(theAlerts[i].mText);
        }
        return Fail(inLine, "expected the alert " + Quoted(inLine.mText) + "; " +
                                (theShown.empty() ? "no alert was shown" : "shown: " + theShown));
    }

    PWindow theDialog = PGetActiveDialog();
    if (theDialog == nullptr)
        return Fail(inLine, "no dialog is open");
    if (theSub == "title") {
        const std::string theTitle = PGetWindowTextString(theDialog);
        if (theTitle != inLine.mText)
            return Fail(inLine, "expected the title " + Quoted(inLine.mText) + ", it is " + Quoted(theTitle));
        return true;
    }

    long theId = 0;
    ParseInt(inLine.mWords[2], &theId);
    PWindow theControl = PGetDlgItem(theDialog, static_cast<int>(theId));
    const std::string theName = "control " + inLine.mWords[2];
    if (theControl == nullptr)
        return Fail(inLine, "the dialog \"" + PGetWindowTextString(theDialog) + "\" has no " + theName);
    const PControlKind theKind = PGetControlKind(theControl);
    long theWant = 0;
    if (inLine.mWords.size() > 3)
        ParseInt(inLine.mWords[3], &theWant);

    if (theSub == "text") {
        const std::string theText = Normalised(PGetWindowTextString(theControl));
        if (theText != inLine.mText)
            return Fail(inLine, "expected " + theName + " to show " + Quoted(inLine.mText) + ", it shows " +
                                    Quoted(theText));
        return true;
    }
    if (theSub == "enabled" || theSub == "checked") {
        const bool theState = theSub == "enabled" ? PIsWindowEnabled(theControl) : PButtonGetCheck(theControl);
        if (theSub == "checked" && !IsButtonKind(theKind))
            return Fail(inLine, theName + " is a " + KindName(theKind) + ", not a button");
        if ((theWant != 0) != theState)
            return Fail(inLine, "expected " + theName + (theWant != 0 ? " to be " : " not to be ") + theSub +
                                    ", it is" + (theState ? "" : " not"));
        return true;
    }
    if (theSub == "selection" || theSub == "count" || theSub == "entry") {
        if (theKind != PControlKind::kComboBox && theKind != PControlKind::kListBox)
            return Fail(inLine, theName + " is a " + KindName(theKind) + ", not a combo box or list box");
        const bool theCombo = theKind == PControlKind::kComboBox;
        if (theSub == "selection") {
            const long theSelection = PListGetCurSel(theControl) + (theCombo ? 1 : 0);
            if (theSelection != theWant)
                return Fail(inLine, "expected " + theName + " to have entry " + inLine.mWords[3] + " selected, it has " +
                                        std::to_string(theSelection));
            return true;
        }
        if (theSub == "count") {
            const long theCount = PListGetCount(theControl);
            if (theCount != theWant)
                return Fail(inLine, "expected " + theName + " to have " + inLine.mWords[3] + " entries, it has " +
                                        std::to_string(theCount));
            return true;
        }
        const long theIndex = theCombo ? theWant - 1 : theWant;
        if (theIndex < 0 || theIndex >= PListGetCount(theControl))
            return Fail(inLine, theName + " has no entry " + inLine.mWords[3]);
        const std::string theEntry = PListGetString(theControl, static_cast<int>(theIndex));
        if (theEntry != inLine.mText)
            return Fail(inLine, "expected entry " + inLine.mWords[3] + " of " + theName + " to be " +
                                    Quoted(inLine.mText) + ", it is " + Quoted(theEntry));
        return true;
    }
    if (theSub == "position") {
        if (theKind != PControlKind::kScrollBar)
            return Fail(inLine, theName + " is a " + KindName(theKind) + ", not a scroll bar");
        const long thePosition = PScrollGetPos(theControl);
        if (thePosition != theWant)
            return Fail(inLine, "expected " + theName + " at position " + inLine.mWords[3] + ", it is at " +
                                    std::to_string(thePosition));
        return true;
    }
    if (theSub == "color") {
        long theGreen = 0;
        long theBlue = 0;
        ParseInt(inLine.mWords[4], &theGreen);
        ParseInt(inLine.mWords[5], &theBlue);
        const uint32_t theWanted = PRGB(static_cast<uint32_t>(theWant), static_cast<uint32_t>(theGreen),
                                        static_cast<uint32_t>(theBlue));
        // What is to be painted is painted first, as on the screen.
        PPaintInvalidControls();
        const uint32_t theColor = PGetPaintedColor(theControl);
        if (theColor != theWanted) {
            const std::string theShown =
                theColor == kPNoColor ? std::string("the default colour")
                                      : std::to_string(PRedOf(theColor)) + " " + std::to_string(PGreenOf(theColor)) +
                                            " " + std::to_string(PBlueOf(theColor));
            return Fail(inLine, "expected " + theName + " painted " + inLine.mWords[3] + " " + inLine.mWords[4] + " " +
                                    inLine.mWords[5] + ", it is painted " + theShown);
        }
        return true;
    }
    return Fail(inLine, "unknown check \"" + theSub + "\"");
}

// ---------------------------------------------------------------------------
// The dialog's state

void PrintDialogState(FILE* inStream, PWindow inDialog)
{
    const PDialogTemplate* theTemplate = PGetDialogTemplate(inDialog);
    std::fprintf(inStream, "dialog %d %s\n", theTemplate != nullptr ? theTemplate->mNumber : 0,
                 Quoted(PGetWindowTextString(inDialog)).c_str());
    PPaintInvalidControls();
    for (PWindow theControl : PGetChildren(inDialog)) {
        const PControlKind theKind = PGetControlKind(theControl);
        const int theId = PGetDlgCtrlID(theControl);
        std::string theLine = "  " + (theId == kPNoId ? std::string("-") : std::to_string(theId)) + " " + KindName(theKind);
        if (theKind != PControlKind::kScrollBar && theKind != PControlKind::kPicture &&
            theKind != PControlKind::kListBox && theKind != PControlKind::kStatic)
            theLine += " " + Quoted(PGetWindowTextString(theControl));
        if (!PIsWindowEnabled(theControl))
            theLine += " disabled";
        if (IsButtonKind(theKind) && PButtonGetCheck(theControl))
            theLine += " checked";
        if (PGetFocus() == theControl)
            theLine += " focused";
        if (theKind == PControlKind::kComboBox)
            theLine += " selection " + std::to_string(PComboGetCurSel(theControl) + 1) + " of " +
                       std::to_string(PComboGetCount(theControl));
        if (theKind == PControlKind::kListBox) {
            theLine += " selection " + std::to_string(PListGetCurSel(theControl)) + " entries [";
            for (int i = 0; i < PListGetCount(theControl); ++i)
                theLine += (i > 0 ? ", " : "") + Quoted(PListGetString(theControl, i));
            theLine += "]";
        }
        if (theKind == PControlKind::kScrollBar) {
            int theMinimum = 0;
            int theMaximum = 0;
            PScrollGetRange(theControl, &theMinimum, &theMaximum);
            theLine += " position " + std::to_string(PScrollGetPos(theControl)) + " range " +
                       std::to_string(theMinimum) + ".." + std::to_string(theMaximum);
        }
        if (theKind == PControlKind::kStatic) {
            const uint32_t theColor = PGetPaintedColor(theControl);
            if (theColor != kPNoColor)
                theLine += " color " + std::to_string(PRedOf(theColor)) + " " + std::to_string(PGreenOf(theColor)) +
                           " " + std::to_string(PBlueOf(theColor));
        }
        std::fprintf(inStream, "%s\n", theLine.c_str());
    }
}

// ---------------------------------------------------------------------------
// Running a menu item

namespace {

// The host's loop while the plug-in's dialogs are open: keyboard navigation to the
// modeless dialogs, everything else dispatched, idle procedures between messages.
void RunDialogLoop()
{
    while (!PGetDialogs().empty()) {
        PMsg theMessage;
        if (!PGetMessage(&theMessage))
            break;
        bool theTaken = false;
        for (PlatformWindow theDialog : HostModelessDialogs()) {
            if (PIsDialogMessage(static_cast<PWindow>(theDialog), &theMessage)) {
                theTaken = true;
                break;
            }
        }
        if (!theTaken && !PTranslateMessage(&theMessage))
            PDispatchMessage(&theMessage);
        HostRunIdleProcs();
    }
}

}  // namespace

int RunMenuItemWithDialogs(const TUiRunOptions& inOptions)
{
    CliInstallFrontEnd(inOptions.mQuiet);
    static PWindow theMainWindow = PCreateMainWindow("Orvelle");
    HostSetMainWindow(theMainWindow);

    std::string theMessage;
    if (LoadOrvellePlugIn(&theMessage) != 0)
        return CliReportError(theMessage);

    AVDoc theDoc = nullptr;
    if (inOptions.mInput) {
        theDoc = CliOpenDocument(*inOptions.mInput);
        if (theDoc == nullptr)
            return kExitFailed;
    }
    const char* theName = inOptions.mMenuItem.c_str();
    AVMenuItem theItem = HostFindMenuItem(theName);
    if (theItem == nullptr)
        return CliReportError("there is no menu item " + inOptions.mMenuItem);
    if (!HostMenuItemIsEnabled(theName)) {
        return CliReportError(HostMenuItemTitle(theItem) + " is not available " +
                              (theDoc != nullptr ? "for " + *inOptions.mInput : std::string("without a document")));
    }

    for (const std::string& thePath : inOptions.mOpenAnswers)
        PGetHeadlessChooser().PushPath(thePath);

    // The user's input: the script, or a look at the dialog and a close.
    std::set<PWindow> theShown;
    TUiScript* theScript = inOptions.mScript;
    auto theView = inOptions.mNoScriptView;
    PGetHeadlessBackend().SetInputSource([&theShown, theScript, theView]() {
        if (theScript != nullptr)
            return theScript->Step();
        PWindow theDialog = PGetActiveDialog();
        if (theDialog != nullptr && theShown.insert(theDialog).second) {
            if (theView != nullptr)
                theView(theDialog);
            else
                PrintDialogState(stdout, theDialog);
        }
        return false;
    });

    if (theScript != nullptr)
        theScript->RunLeadingAnswers();
    int theStatus = kExitOk;
    try {
        HostExecuteMenuItemIfEnabled(theName);
        RunDialogLoop();
    } catch (const ASException& theError) {
        theStatus = CliReportError(HostErrorText(theError.GetCode()));
    }
    PGetHeadlessBackend().SetInputSource(nullptr);
    std::fflush(stdout);

    if (theScript != nullptr) {
        theScript->RunRest();
        if (theScript->Failed())
            theStatus = CliReportError(theScript->Failure());
    }
    if (CliRun().Failed())
        theStatus = kExitFailed;
    if (theStatus == kExitOk && inOptions.mRequiredTemplate != 0) {
        bool theEnded = false;
        for (const PDialogEnd& theEnd : PGetEndedDialogs()) {
            if (theEnd.mTemplate == inOptions.mRequiredTemplate)
                theEnded = theEnd.mResult == inOptions.mRequiredResult;
        }
        if (!theEnded)
            theStatus = CliReportError(inOptions.mRequiredWhy != nullptr ? inOptions.mRequiredWhy
                                                                         : "the dialog was cancelled");
    }
    // Without a script a dialog was only looked at and cancelled: nothing is written.
    const bool theCancelledView = theScript == nullptr && !theShown.empty();
    if (theStatus == kExitOk && theDoc != nullptr && inOptions.mOutput && !theCancelledView) {
        if (!CliSaveDocument(theDoc, *inOptions.mOutput))
            theStatus = kExitFailed;
    }
    return theStatus;
}
