// A production plan: the whole document set in production order, each document
// with its page count, hash and range of the one Bates sequence, and the settings
// every shard shares (prefix, digit count, volume, production time).
//
// Siblings: tplanbuild (making a plan from files and folders), trun (stamping a
// plan), tloadfiles (ledger and load files), tverify (reading the stamps back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TPlanKind { kPdf, kSlipSheet };

struct TPlanDocument {
    int64_t mIndex = 0;         // 1-based position in the production
    TPlanKind mKind = TPlanKind::kPdf;
    int64_t mPages = 0;         // pages of the output (1 for a slip sheet)
    int64_t mFirst = 0;         // number of the first page
    int64_t mLast = 0;          // number of the last page
    std::string mSha256;        // of the source file
    std::string mOutput;        // output file name, inside the production folder
    std::string mNative;        // slip sheet: the native file's copy beside it; else empty
    std::string mSource;        // as written in the plan (relative to the plan's folder, or absolute)
    std::string mSourcePath;    // the source resolved against the plan's folder
};

struct TPlan {
    std::string mPrefix;
    int mDigits = 7;
    int64_t mStart = 1;
    std::string mVolume;
    int64_t mTime = 0;          // production time, seconds since 1970 (UTC)
    int mUtcOffsetMinutes = 0;  // the local offset at planning, so every machine prints the same date
    std::string mSlipText;
    std::vector<TPlanDocument> mDocuments;

    int64_t TotalPages() const;
    // prefix + number zero-padded to the digit count
    std::string Bates(int64_t inNumber) const;
    // Volume name for load files: the volume, else the prefix, else "PRODUCTION".
    std::string VolumeName() const;
    // A TZ value for the recorded offset ("<+0100>-01:00"), so local time is the planner's.
    std::string TimeZone() const;
};

inline constexpr int kMaxPlanDigits = 18;

// Writes the plan as tab-separated text, atomically; throws std::runtime_error.
void WritePlan(const TPlan& inPlan, const std::string& inPath);
// Reads and checks a plan: every row well formed, ranges in order, not overlapping,
// matching their page counts and within the digit count. Throws std::runtime_error
// listing every problem found, one per line, naming the line.
TPlan ReadPlan(const std::string& inPath);
// The problems of a plan's numbers (empty when none), one text per problem.
std::vector<std::string> CheckPlanRanges(const TPlan& inPlan);

// Writes inBytes to inPath through a temporary file beside it and a rename.
void WriteFileAtomically(const std::string& inPath, const std::string& inBytes);
// Natural order: runs of digits compare by value ("doc2" before "doc10").
bool NaturalLess(const std::string& inA, const std::string& inB);
