// How `orvelle produce run` stamps one document: the stamp file read once with the
// plug-in's own reader, its Bates codes resolved for the document, and the result
// run through the loaded plug-in's Stamp Using File item on the document, as
// `orvelle stamp` does; saved through the host's atomic save with a content ID.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "production/tplan.h"
#include "production/trun.h"

class TStampFile;

class TProduceStamper {
public:
    TProduceStamper();
    ~TProduceStamper();
    // Before any worker starts: the plug-in loaded, the stamp file (or the default
    // production number stamp) read and checked. Answers a text naming the problem.
    std::string Prepare(const TPlan& inPlan, const std::optional<std::string>& inStampFile, const std::string& inOutFolder);
    // --incremental: each output is its input with the stamps appended; --allow-signed:
    // signed documents are stamped too (and then always appended to).
    void SetSaving(bool inIncremental, bool inAllowSigned)
    {
        mIncremental = inIncremental;
        mAllowSigned = inAllowSigned;
    }
    // In a worker: answers an empty text on success.
    TStampOutcome StampDocument(const TPlanDocument& inDoc, const std::string& inInput, const std::string& inOutput);

private:
    const TPlan* mPlan = nullptr;
    std::string mWorkFolder;
    std::unique_ptr<TStampFile> mStampFile;
    bool mIncremental = false;
    bool mAllowSigned = false;
};
