/*
 * Turns host error codes and message texts into one-button alert boxes; GetErrorText fetches the
 * host's wording into a bounded buffer, and both alerts that take a code build on it.
 */
#include "comonpi/talerts.h"

#include <cstdio>
#include <cstring>

#include "host/sdk/piwrappers.h"

void GetErrorText(ASErrorCode inError, char* outText, int inSize)
{
    if (outText == nullptr || inSize <= 0)
        return;
    char theBuffer[kErrorTextRoom];
    // The zero set here leaves an empty text should the host write nothing; the one after the call
    // bounds whatever it wrote.
    theBuffer[0] = '\0';
    ASGetErrorString(inError, theBuffer, sizeof(theBuffer));
    theBuffer[sizeof(theBuffer) - 1] = '\0';
    std::snprintf(outText, static_cast<size_t>(inSize), "%s", theBuffer);
}

void AlertErrorCode(ASErrorCode inError)
{
    char theText[kErrorTextRoom];
    GetErrorText(inError, theText, sizeof(theText));
    AVAlert(ALERT_ERROR, theText, "OK", nullptr, nullptr, false);
}

void AlertMessage(const char* inMessage)
{
    AVAlert(ALERT_ERROR, inMessage, "OK", nullptr, nullptr, false);
}

void AlertMessageWithCode(const char* inMessage, ASErrorCode inError)
{
    // The message is cut to 127 characters first, so a long one cannot push out the host's text:
    // 127 + 1 blank + 127 + the zero is 256.
    char theMessage[kErrorTextRoom];
    std::snprintf(theMessage, sizeof(theMessage), "%s", inMessage == nullptr ? "" : inMessage);
    char theErrorText[kErrorTextRoom];
    GetErrorText(inError, theErrorText, sizeof(theErrorText));
    char theCombined[kCombinedTextRoom];
    std::snprintf(theCombined, sizeof(theCombined), "%s %s", theMessage, theErrorText);
    AVAlert(ALERT_ERROR, theCombined, "OK", nullptr, nullptr, false);
}

void AlertNotice(const char* inMessage)
{
    AVAlert(ALERT_NOTE, inMessage, "OK", nullptr, nullptr, false);
}
