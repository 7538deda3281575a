#include "stamp/tprogress.h"

#include "comonpi/talerts.h"
#include "host/sdk/piwrappers.h"

TProgress::TProgress(int32_t inTotal, int32_t inCurrent, bool inWaitCursor)
    : mMonitor(nullptr), mMonitorData(nullptr), mSavedCursor(nullptr), mWaitCursor(nullptr)
{
    if (inWaitCursor) {
        mSavedCursor = AVSysGetCursor();
        mWaitCursor = AVSysGetStandardCursor(kAVCursorWait);
        AVSysSetCursor(mWaitCursor);
    }
    try {
        mMonitor = AVAppGetDocProgressMonitor(&mMonitorData);
        if (mMonitor != nullptr) {
            if (mMonitor->beginOperation != nullptr)
                mMonitor->beginOperation(mMonitorData);
            if (mMonitor->setDuration != nullptr)
                mMonitor->setDuration(inTotal, mMonitorData);
            if (mMonitor->setCurrValue != nullptr)
                mMonitor->setCurrValue(inCurrent, mMonitorData);
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws: put the
        // cursor back here so a failed start leaves nothing behind.
        if (mWaitCursor != nullptr)
            AVSysSetCursor(mSavedCursor);
        throw;
    }
}

TProgress::~TProgress()
{
    // The end of a run must never throw: it also runs while an error unwinds.
    try {
        if (mMonitor != nullptr && mMonitor->endOperation != nullptr)
            mMonitor->endOperation(mMonitorData);
    } catch (...) {
    }
    try {
        if (mWaitCursor != nullptr)
            AVSysSetCursor(mSavedCursor);
    } catch (...) {
    }
}

void TProgress::Step()
{
    if (mMonitor == nullptr || mMonitor->getCurrValue == nullptr || mMonitor->setCurrValue == nullptr)
        return;
    DURING
        const ASInt32 theValue = mMonitor->getCurrValue(mMonitorData);
        mMonitor->setCurrValue(theValue + 1, mMonitorData);
    HANDLER
        AlertErrorCode(ERRORCODE);
    END_HANDLER
}
