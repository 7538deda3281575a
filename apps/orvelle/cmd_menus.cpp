// `orvelle menus [IN.pdf]`: loads the plug-in and lists the items it added to the
// host's menus, each with its title, its name and whether it is enabled for that
// document (or with no document open).
#include "apps/orvelle/cli.h"

#include "host/loader.h"

#include <cstdio>

// Opens the document first, if one was named, then loads the plug-in and asks the host for the
// items of two menus. The rows are gathered before any is printed, because each column's width
// comes from its longest cell. A document that can't be opened or a plug-in that doesn't load ends
// the command before the header, so the table is printed whole or not at all.
static int RunMenus(TCliArgs& ioArgs)
{
    std::vector<std::string> theWords = ioArgs.Positionals();
    if (theWords.size() > 1)
        throw TUsageError("more than one input file");
    CliInstallFrontEnd(true);
    if (theWords.size() == 1 && CliOpenDocument(theWords[0]) == nullptr)
        return kExitFailed;
    std::string theMessage;
    if (LoadOrvellePlugIn(&theMessage) != 0)
        return CliReportError(theMessage);

    struct TRow {
        std::string mMenu, mTitle, mName;
        bool mEnabled;
    };
    std::vector<TRow> theRows;
    // Starts at the lengths of MENU, TITLE and NAME, so the header fits even when no row follows.
    // STATE comes last and needs no padding.
    size_t theWidths[3] = {4, 5, 4};
    for (const char* theMenu : {"Document", "AboutExtensions"}) {
        for (AVMenuItem theItem : HostListMenuItems(theMenu)) {
            const std::string theName = HostMenuItemName(theItem);
            // Searching backwards from position 0 can match only at the start, so KWEL: further
            // along a name doesn't count.
            if (theName.rfind("KWEL:", 0) != 0)
                continue;  // the host's own items
            TRow theRow{theMenu, HostMenuItemTitle(theItem), theName, HostMenuItemIsEnabled(theName.c_str())};
            theWidths[0] = std::max(theWidths[0], theRow.mMenu.size());
            theWidths[1] = std::max(theWidths[1], theRow.mTitle.size());
            theWidths[2] = std::max(theWidths[2], theRow.mName.size());
            theRows.push_back(theRow);
        }
    }
    // The * width in printf reads an int, so the size_t values are converted first.
    const int w0 = static_cast<int>(theWidths[0]), w1 = static_cast<int>(theWidths[1]),
              w2 = static_cast<int>(theWidths[2]);
    std::printf("%-*s  %-*s  %-*s  %s\n", w0, "MENU", w1, "TITLE", w2, "NAME", "STATE");
    for (const TRow& theRow : theRows)
        std::printf("%-*s  %-*s  %-*s  %s\n", w0, theRow.mMenu.c_str(), w1, theRow.mTitle.c_str(), w2,
                    theRow.mName.c_str(), theRow.mEnabled ? "enabled" : "disabled");
    return kExitOk;
}

static const TCliRegistrar gMenus({
    .mName = "menus",
    .mArguments = "[IN.pdf]",
    .mSummary = "list the plug-in's menu items and their state",
    .mDescription =
        "Loads the plug-in and lists the items it added to the host's menus: the menu, the title, the name (for "
        "orvelle run) and whether the item is enabled for IN.pdf, or with no document open.",
    .mOptions = {kCliPasswordFileOption},
    .mExamples = {"orvelle menus examples/sample.pdf"},
    .mRun = RunMenus,
});
