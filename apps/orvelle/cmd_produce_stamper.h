// How `orvelle produce run` stamps one document: the stamp file read once with the
// plug-in's own reader, its Bates codes resolved for the document, and the result
// run through the loaded plug-in's Stamp Using File item on the document, as
// `orvelle stamp` does; saved through the host's atomic save with a content ID.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "apps/orvelle/dryrunreport.h"
#include "production/tplan.h"
#include "production/trun.h"

class TStampFile;

class TProduceStamper {
public:
    TProduceStamper();
    ~TProduceStamper();
    // Before any worker starts: the plug-in loaded, the stamp file (or the default
    // production number stamp) read and checked. Answers a text naming the problem.
    // inWorkFolder, when given, holds the stamp files resolved per document instead
    // of the production folder's state folder (a dry run writes nothing there).
    std::string Prepare(const TPlan& inPlan, const std::optional<std::string>& inStampFile, const std::string& inOutFolder,
                        const std::string& inWorkFolder = std::string());
    // --incremental: each output is its input with the stamps appended; --allow-signed:
    // signed documents are stamped too (and then always appended to).
    void SetSaving(bool inIncremental, bool inAllowSigned)
    {
        mIncremental = inIncremental;
        mAllowSigned = inAllowSigned;
    }
    // In a worker: answers an empty text on success.
    TStampOutcome StampDocument(const TPlanDocument& inDoc, const std::string& inInput, const std::string& inOutput);
    // In a worker: the same run on the document in memory, reported; nothing is saved.
    TDryRunDocument DryRunDocument(const TPlanDocument& inDoc, const std::string& inInput);

private:
    // The stamp file with the Bates codes resolved for the document, written in the
    // work folder; answers a failure text.
    std::string ResolveStampFile(const TPlanDocument& inDoc, std::string& outPath);

    const TPlan* mPlan = nullptr;
    std::string mWorkFolder;
    std::unique_ptr<TStampFile> mStampFile;
    bool mIncremental = false;
    bool mAllowSigned = false;
};
