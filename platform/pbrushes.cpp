// Brushes and device contexts of the control-colour messages.
#include "platform/pdialogstate.h"

using namespace pdialog;

// Registers each new brush in gBrushes and looks handles up there before dereferencing them, so a
// null or unregistered one is ignored or reads as kPNoColor.
PBrush PCreateSolidBrush(uint32_t inColor)
{
    // The top byte is dropped: 0xFF112233 is kept as 0x112233.
    auto* theBrush = new PBrushRec{inColor & 0x00FFFFFF};
    gBrushes.insert(theBrush);
    return theBrush;
}

void PDeleteBrush(PBrush inBrush)
{
    if (inBrush == nullptr || gBrushes.erase(inBrush) == 0)
        return;
    delete inBrush;
}

uint32_t PGetBrushColor(PBrush inBrush)
{
    return (inBrush != nullptr && gBrushes.count(inBrush) != 0) ? inBrush->mColor : kPNoColor;
}

int PGetNumBrushes()
{
    return static_cast<int>(gBrushes.size());
}

PWindow PGetDeviceContextWindow(PDeviceContext inContext)
{
    return inContext != nullptr ? Live(inContext->mWindow) : nullptr;
}
