// Backends: what a toolkit is told, and the colour chooser it answers.
#include "platform/pdialogstate.h"

using namespace pdialog;

// Gives backends empty reactions to window events, so a toolkit overrides just those it needs, and
// passes the colour chooser to the backend in use once both of its pointers are non-null.
PBackend::~PBackend() = default;
void PBackend::WindowCreated(PWindow) {}
void PBackend::WindowDestroyed(PWindow) {}
void PBackend::WindowChanged(PWindow) {}
void PBackend::ControlInvalidated(PWindow) {}

void PSetBackend(PBackend* inBackend)
{
    gBackend = inBackend;
}

PBackend* PGetBackend()
{
    return &Backend();
}

bool PChooseColor(PWindow inOwner, uint32_t* ioColor, uint32_t ioCustomColors[16])
{
    if (ioColor == nullptr || ioCustomColors == nullptr)
        return false;
    return Backend().ChooseColor(inOwner, ioColor, ioCustomColors);
}
