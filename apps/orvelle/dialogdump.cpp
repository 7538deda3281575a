// The dialog dump (dialogdump.h).
#include "apps/orvelle/dialogdump.h"

namespace {

// Shows text with its line breaks and tabs as escapes, on one line.
std::string Escape(const std::string& inText)
{
    std::string theText;
    for (size_t i = 0; i < inText.size(); ++i) {
        const char c = inText[i];
        // The CR of a CRLF pair is skipped and its LF writes the escape, so a Windows line break
        // gives one \n and not two. A CR on its own falls through and is written as \n too.
        if (c == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
            continue;
        // A backslash in the text is doubled further down, so a typed backslash followed by n
        // stays distinct from a real line break.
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

}  // namespace

// The switch has no default, which lets a compiler warn when a new kind is not handled; a value
// outside the cases comes out as "control".
const char* ControlKindName(PControlKind inKind)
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

// Tells which kinds PrintDialogState may ask for a check state; the plain push buttons count as
// well.
bool IsButtonKind(PControlKind inKind)
{
    return inKind == PControlKind::kPushButton || inKind == PControlKind::kDefPushButton ||
           inKind == PControlKind::kAutoRadioButton || inKind == PControlKind::kRadioButton;
}

std::string QuotedText(const std::string& inText)
{
    return "\"" + Escape(inText) + "\"";
}

// Writes a header line with the dialog's number and title, then one indented line per child
// control in the order PGetChildren gives. A line starts with id, kind and text, followed by
// whatever states apply, as in: 12 edit "a\nb" disabled.
void PrintDialogState(FILE* inStream, PWindow inDialog)
{
    const PDialogTemplate* theTemplate = PGetDialogTemplate(inDialog);
    // A window without a template is printed as dialog 0.
    std::fprintf(inStream, "dialog %d %s\n", theTemplate != nullptr ? theTemplate->mNumber : 0,
                 QuotedText(PGetWindowTextString(inDialog)).c_str());
    // Must come before the loop: the color of a static control is read from what was painted, so
    // pending repaints have to be done first.
    PPaintInvalidControls();
    for (PWindow theControl : PGetChildren(inDialog)) {
        const PControlKind theKind = PGetControlKind(theControl);
        const int theId = PGetDlgCtrlID(theControl);
        // A control without an id shows a dash in its place, which keeps the kind in the second
        // column.
        std::string theLine = "  " + (theId == kPNoId ? std::string("-") : std::to_string(theId)) + " " + ControlKindName(theKind);
        // These four kinds get no window text; list boxes, scroll bars and statics print details
        // of their own below.
        if (theKind != PControlKind::kScrollBar && theKind != PControlKind::kPicture &&
            theKind != PControlKind::kListBox && theKind != PControlKind::kStatic)
            theLine += " " + QuotedText(PGetWindowTextString(theControl));
        if (!PIsWindowEnabled(theControl))
            theLine += " disabled";
        if (IsButtonKind(theKind) && PButtonGetCheck(theControl))
            theLine += " checked";
        if (PGetFocus() == theControl)
            theLine += " focused";
        // The index counts from 0 and is shown from 1, so index 0 in a box of three entries reads
        // "selection 1 of 3".
        if (theKind == PControlKind::kComboBox)
            theLine += " selection " + std::to_string(PComboGetCurSel(theControl) + 1) + " of " +
                       std::to_string(PComboGetCount(theControl));
        if (theKind == PControlKind::kListBox) {
            theLine += " selection " + std::to_string(PListGetCurSel(theControl)) + " entries [";
            // Entries are quoted and escaped one by one, so a comma inside an entry is not taken
            // for a separator: ["a, b", "c"] holds two.
            for (int i = 0; i < PListGetCount(theControl); ++i)
                theLine += (i > 0 ? ", " : "") + QuotedText(PListGetString(theControl, i));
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
            // Without a painted color the line carries no color part; otherwise red, green and
            // blue follow as decimal numbers.
            if (theColor != kPNoColor)
                theLine += " color " + std::to_string(PRedOf(theColor)) + " " + std::to_string(PGreenOf(theColor)) +
                           " " + std::to_string(PBlueOf(theColor));
        }
        std::fprintf(inStream, "%s\n", theLine.c_str());
    }
}
