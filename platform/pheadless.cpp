/*
 * Runs dialogs without a screen by standing in for the user. Each wait paints first, then lets the
 * input source act, and once that yields nothing it closes the active dialog so that message loops
 * can finish. Colour choosers are answered from a first-in, first-out queue that is shared by the
 * whole process, along with a count of openings and the last starting colour.
 */
#include "platform/pheadless.h"

#include <deque>
#include <optional>

namespace {

std::deque<std::optional<uint32_t>> gColorAnswers;  // empty optional: cancel
int gColorChooserCount = 0;
uint32_t gLastStartColor = kPNoColor;

}  // namespace

bool PHeadlessBackend::WaitForInput()
{
    PPaintInvalidControls();
    if (mSource && mSource()) {
        // Real input resets the count, so only closes in a row count against a dialog.
        mLastClosed = nullptr;
        mCloseCount = 0;
        return true;
    }
    // No more input: the user closes what is still open, so that every loop ends.
    PWindow theDialog = PGetActiveDialog();
    if (theDialog == nullptr)
        return false;
    if (theDialog == mLastClosed) {
        // The first close sets the count to 1, so the fourth wait on the same dialog gives up
        // after three closes.
        if (++mCloseCount > 3)
            return false;
    } else {
        mLastClosed = theDialog;
        mCloseCount = 1;
    }
    PUserClose(theDialog);
    return true;
}

bool PHeadlessBackend::ChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16])
{
    (void)inOwner;
    (void)ioCustomColors;
    ++gColorChooserCount;
    // Recorded before the answer is looked up, so cancelled choosers count too.
    gLastStartColor = *ioColor;
    if (gColorAnswers.empty())
        return false;
    const std::optional<uint32_t> theAnswer = gColorAnswers.front();
    gColorAnswers.pop_front();
    if (!theAnswer)
        return false;
    *ioColor = *theAnswer & 0x00FFFFFF;
    return true;
}

PHeadlessBackend& PGetHeadlessBackend()
{
    static PHeadlessBackend theBackend;
    return theBackend;
}

void PQueueColorAnswer(uint32_t inColor)
{
    gColorAnswers.emplace_back(inColor);
}

void PQueueColorCancel()
{
    gColorAnswers.emplace_back(std::nullopt);
}

void PClearColorAnswers()
{
    gColorAnswers.clear();
}

int PGetNumColorAnswers()
{
    return static_cast<int>(gColorAnswers.size());
}

int PGetColorChooserCount()
{
    return gColorChooserCount;
}

uint32_t PGetLastChooserStartColor()
{
    return gLastStartColor;
}
