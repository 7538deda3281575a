// The headless face of the dialog windows: controls stay in memory, the user's
// input comes from an input source (a UI script) and colour chooser answers from
// a queue.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pdialog.h"

class PHeadlessBackend : public PBackend {
public:
    // Performs the user's next action (through PUser*) and answers true, or
    // answers false when there is no more input.
    using InputSource = std::function<bool()>;

    void SetInputSource(InputSource inSource) { mSource = std::move(inSource); }

    // Paints what needs painting, then asks the input source. Without a source,
    // or when it has nothing more, the user closes the active dialog; when that
    // dialog does not go away after three closes, or none is open, there is no
    // more input.
    bool WaitForInput() override;
    // Answers from the colour queue; an empty queue answers cancel.
    bool ChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16]) override;

private:
    InputSource mSource;
    PWindow mLastClosed = nullptr;
    int mCloseCount = 0;
};

// The process's headless backend (the default backend).
PHeadlessBackend& PGetHeadlessBackend();

// Colour chooser answers, used in order: a colour, or cancel.
void PQueueColorAnswer(uint32_t inColor);
void PQueueColorCancel();
void PClearColorAnswers();
int PGetNumColorAnswers();
// The number of times the colour chooser was opened, and the colour it started at.
int PGetColorChooserCount();
uint32_t PGetLastChooserStartColor();
