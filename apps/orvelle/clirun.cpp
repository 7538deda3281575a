// The record of the command in progress and the CLI's face for the host (clirun.h).
#include "apps/orvelle/clirun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "apps/orvelle/cli.h"
#include "host/hostapp.h"

namespace {

// Keeps the alerts of a run and prints them to standard error, where they share the terminal with
// a progress bar. Begin connects the host's alert and progress sinks; host alerts come in through
// TakeHostAlert, the command's own through Fail, FailFile, FailTold and Notice, and all of them
// end in Record. Record clears the bar before it prints, then stores the alert. Failed and
// ExitStatus are worked out from the stored alerts, so there is no separate status to keep in
// step.
struct TProgressBar {
    bool mShown = false;
    ASInt32 mDuration = 0;
    int mLastDrawn = -1;
    void Draw(ASInt32 inValue)
    {
        // 100LL makes the product 64-bit, so large values cannot overflow; 3 of 8 gives 37. A
        // duration of 0 or less counts as 0 percent, which avoids the division.
        int thePercent = mDuration > 0 ? static_cast<int>(std::clamp<long long>(100LL * inValue / mDuration, 0, 100)) : 0;
        // The host may report far more often than the percentage changes; equal values draw
        // nothing, and -1 lets the first one through.
        if (thePercent == mLastDrawn)
            return;
        mLastDrawn = thePercent;
        // The bar has 30 cells: 37 percent fills 37 * 30 / 100 = 11 and leaves 19 blank.
        int theFilled = thePercent * 30 / 100;
        std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", theFilled, "##############################", 30 - theFilled,
                     "                              ", thePercent);
        std::fflush(stderr);
        mShown = true;
    }
    // A message never shares its line with the bar.
    void End()
    {
        // Erases the line only if a bar was drawn, so no escape codes go out otherwise.
        if (mShown)
            std::fputs("\r\033[K", stderr);
        mShown = false;
        mLastDrawn = -1;
    }
};
TProgressBar gBar;

std::string PrintedLine(const TRunAlert& inAlert)
{
    return CliMessagePrefix() + (inAlert.mKind == TRunAlertKind::kNotice ? "note: " : "") +
           (inAlert.mDocument.empty() ? "" : inAlert.mDocument + ": ") + inAlert.mText;
}

}  // namespace

TCliRun& CliRun()
{
    static TCliRun theRun;
    return theRun;
}

std::string CliMessagePrefix()
{
    const std::string& theCommand = CliRun().Command();
    return theCommand.empty() ? std::string("orvelle: ") : "orvelle: " + theCommand + ": ";
}

void TCliRun::Begin(bool inQuiet)
{
    HostInit();
    // The sink keeps this pointer, so the record must live as long as the host can raise alerts.
    HostSetAlertSink([this](ASInt32 inIcon, const char* inText) {
        TakeHostAlert(inIcon, inText);
        return 1;
    });
    // The bar relies on carriage returns and escape codes, which would clutter a file or a pipe.
    if (!inQuiet && isatty(2)) {
        THostProgressSink theSink;
        theSink.mBegin = [] { gBar.mLastDrawn = -1; };
        theSink.mEnd = [] { gBar.End(); };
        theSink.mSetDuration = [](ASInt32 inDuration) { gBar.mDuration = inDuration; };
        theSink.mSetValue = [](ASInt32 inValue) { gBar.Draw(inValue); };
        HostSetProgressSink(theSink);
    } else {
        // An empty sink replaces one set by an earlier Begin, so a later quiet call does turn the
        // bar off.
        HostSetProgressSink(THostProgressSink{});
    }
}

void TCliRun::Record(TRunAlert inAlert)
{
    if (inAlert.mPrinted) {
        // End also forgets the last percentage, so the next progress value draws the bar again
        // below the message.
        gBar.End();
        std::fprintf(stderr, "%s\n", PrintedLine(inAlert).c_str());
    }
    mAlerts.push_back(std::move(inAlert));
}

void TCliRun::TakeHostAlert(int inIcon, const char* inText)
{
    TRunAlert theAlert;
    // Every icon other than ALERT_NOTE counts as a failure and so changes the exit status.
    theAlert.mKind = inIcon == ALERT_NOTE ? TRunAlertKind::kNotice : TRunAlertKind::kFailure;
    // A std::string must not be built from a null pointer, so null becomes an empty text.
    theAlert.mText = inText != nullptr ? inText : "";
    theAlert.mFromHost = true;
    // The plug-in's failures do not know the file; the user needs it (several
    // commands may run at once).
    if (theAlert.mKind == TRunAlertKind::kFailure && !mDocument.empty() &&
        theAlert.mText.find(mDocument) == std::string::npos)
        theAlert.mDocument = mDocument;
    Record(std::move(theAlert));
}

int TCliRun::Fail(const std::string& inText, ASErrorCode inCode)
{
    TRunAlert theAlert;
    theAlert.mCode = inCode;
    theAlert.mText = inText;
    Record(std::move(theAlert));
    return kExitFailed;
}

int TCliRun::FailFile(const std::string& inPath, ASErrorCode inCode)
{
    return Fail(inPath + ": " + HostErrorText(inCode), inCode);
}

int TCliRun::FailTold(const std::string& inText)
{
    TRunAlert theAlert;
    theAlert.mText = inText;
    // Keeps Record silent, while the alert still counts in Failed.
    theAlert.mPrinted = false;
    Record(std::move(theAlert));
    return kExitFailed;
}

void TCliRun::Notice(const std::string& inText)
{
    TRunAlert theAlert;
    theAlert.mKind = TRunAlertKind::kNotice;
    theAlert.mText = inText;
    Record(std::move(theAlert));
}

bool TCliRun::Failed() const
{
    return std::any_of(mAlerts.begin(), mAlerts.end(),
                       [](const TRunAlert& inAlert) { return inAlert.mKind == TRunAlertKind::kFailure; });
}

int TCliRun::ExitStatus() const
{
    return Failed() ? kExitFailed : kExitOk;
}
