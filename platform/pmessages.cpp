// Messages: sending, the queue and its dispatch.
#include "platform/pdialogstate.h"

using namespace pdialog;

// Calls the procedure at once, bypassing the queue; a window that no longer exists answers 0.
intptr_t PSendMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    PWindowRec* theWindow = Live(inWindow);
    if (theWindow == nullptr)
        return 0;
    return CallProc(theWindow, inMessage, inWParam, inLParam);
}

// The window is not checked here, since it may be destroyed while the message waits;
// PDispatchMessage goes through PSendMessage, which checks it on delivery.
void PPostMessage(PWindow inWindow, uint32_t inMessage, uintptr_t inWParam, intptr_t inLParam)
{
    gQueue.push_back(PMsg{inWindow, inMessage, inWParam, inLParam});
}

// Quit joins the end of the queue, so messages posted earlier are still delivered first.
void PPostQuitMessage()
{
    gQueue.push_back(PMsg{nullptr, kPMQuit, 0, 0});
}

bool PPeekMessage(PMsg* outMessage)
{
    if (gQueue.empty() || outMessage == nullptr)
        return false;
    *outMessage = gQueue.front();
    gQueue.pop_front();
    return true;
}

bool PGetMessage(PMsg* outMessage)
{
    PMsg theMessage{nullptr, kPMNull, 0, 0};
    for (;;) {
        if (PPeekMessage(&theMessage)) {
            if (outMessage != nullptr)
                *outMessage = theMessage;
            // The quit message is copied out as well, although the answer is false.
            return theMessage.mMessage != kPMQuit;
        }
        PPaintInvalidControls();
        const bool theMore = Backend().WaitForInput();
        // The queue is looked at before theMore, so messages posted during the last wait are still
        // handed out even when no input will follow.
        if (!gQueue.empty())
            continue;
        if (outMessage != nullptr)
            *outMessage = PMsg{nullptr, kPMNull, 0, 0};
        return theMore;
    }
}

bool PIsDialogMessage(PWindow inDialog, const PMsg* inMessage)
{
    PWindowRec* theDialog = Live(inDialog);
    if (theDialog == nullptr || inMessage == nullptr || inMessage->mWindow == nullptr)
        return false;
    PWindowRec* theTarget = Live(inMessage->mWindow);
    // Only the dialog and its direct children match; messages without a window, such as quit, were
    // turned away above.
    if (theTarget == nullptr || (theTarget != theDialog && theTarget->mParent != theDialog))
        return false;
    if (inMessage->mMessage == kPMKey) {
        // The key counts as taken even when PUserKey could do nothing with it, so the caller must
        // not dispatch it again.
        PUserKey(theDialog, static_cast<PKey>(inMessage->mWParam));
        return true;
    }
    PDispatchMessage(inMessage);
    return true;
}

bool PTranslateMessage(const PMsg* inMessage)
{
    (void)inMessage;
    return false;
}

intptr_t PDispatchMessage(const PMsg* inMessage)
{
    if (inMessage == nullptr || inMessage->mMessage == kPMNull)
        return 0;
    return PSendMessage(inMessage->mWindow, inMessage->mMessage, inMessage->mWParam, inMessage->mLParam);
}
