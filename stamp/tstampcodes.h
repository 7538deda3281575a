// Stamp text codes: a percent sign and a letter that stand for a value of the page,
// the document or the time at which the page is stamped.
#pragma once

#include <cstdint>
#include <ctime>

#include "host/sdk/astypes.h"

class TStampItem;

// One row of the code list the stamp dialogs offer; rows with an empty label are
// separators and have an empty code.
struct TStampCodeEntry {
    const char* mLabel;
    const char* mCode;
};
inline constexpr int kNumStampCodes = 35;
extern const TStampCodeEntry StampCodeTable[kNumStampCodes];

// Room of every expansion: at most 511 characters and the terminating zero.
inline constexpr int32_t kStampCodeRoom = 512;

// What "%i(Key)", "%N" and "%P" give when there is nothing to show.
inline constexpr const char* kMissingValue = "[Missing]";

// The most digits «%N.DJ» may ask for.
inline constexpr int kMaxBatesDigits = 20;

// "Now" for the codes of a page being stamped: the clock, or SOURCE_DATE_EPOCH
// (seconds since 1970) when that is set, so a rebuilt or sharded production prints
// the same dates.
time_t StampCodeNow();

// What expansions noticed while notes are set (a report of the run asked for them):
// a Bates number that needed more digits than its code gives it.
struct TStampCodeNotes {
    bool mBatesOutgrown = false;
};
// Expansions note into ioNotes until it is set back to null.
void SetStampCodeNotes(TStampCodeNotes* ioNotes);

// Expands inText for inPage into outBuffer (inBufferSize bytes with the terminator).
// inTime may be null (a fixed default time is used then); inItem gives the start
// page that numbered codes count from. Answers the number of characters written, or
// 0 when the expansion failed: a value that does not fit, a number not followed by
// "g" or "J", or a code whose value is empty. The buffer is always terminated and
// keeps what was written before a failure.
int32_t ExpandStampCodes(char* outBuffer, int32_t inBufferSize, const char* inText, const struct tm* inTime,
                         const TStampItem& inItem, PDPage inPage);
