// The plug-in's alert functions: every message shown outside the dialogs goes
// through the host's alert box with the single button "OK".
#pragma once

#include "host/sdk/astypes.h"

inline constexpr int kErrorTextRoom = 128;     // the host's text for a code: 127 characters
inline constexpr int kCombinedTextRoom = 256;  // message, blank and host text: 255 characters

// The host's text for a code, cut to 127 characters.
void GetErrorText(ASErrorCode inError, char* outText, int inSize);

void AlertErrorCode(ASErrorCode inError);
void AlertMessage(const char* inMessage);
void AlertMessageWithCode(const char* inMessage, ASErrorCode inError);
void AlertNotice(const char* inMessage);
