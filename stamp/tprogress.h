// The host's progress bar and wait cursor for one stamping run. The run starts
// when the object is made and ends when it is destroyed, on every path.
#pragma once

#include <cstdint>

#include "host/sdk/astypes.h"

class TProgress {
public:
    // Sets the wait cursor when inWaitCursor is true, then begins the host's
    // document progress (if it offers one) with the given total and current value.
    TProgress(int32_t inTotal, int32_t inCurrent, bool inWaitCursor);
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    ~TProgress();

    // One more page visited. A host failure here is shown and the run goes on.
    void Step();

private:
    ASProgressMonitor mMonitor;
    void* mMonitorData;
    AVCursor mSavedCursor;
    AVCursor mWaitCursor;
};
