// --preview OUT.png | DIR [--preview-pages LIST] of the commands that stamp: the
// chosen pages of the run's result, drawn from the document in memory by the
// preview module (apps/preview, loaded only now), with the stamps' boxes, the crop
// box and the areas findings name marked on top. Nothing but the pictures is written.
#pragma once

#include "apps/orvelle/cli.h"
#include "host/sdk/astypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The rows of both options, for the tables of the commands that stamp.
const std::vector<TCliOption>& CliPreviewOptions();
// inOwn with the preview rows after it.
std::vector<TCliOption> WithPreviewOptions(std::vector<TCliOption> inOwn);

// What a run knows of the stamps it put on one page and of the areas its findings
// name there, in default user space (closed outlines).
struct TCliPreviewPage {
    int32_t mPageIndex = 0;
    std::vector<std::vector<std::pair<double, double>>> mStampBoxes;
    std::vector<uint32_t> mStampColors;  // 0xRRGGBB
    std::vector<std::vector<std::pair<double, double>>> mHiddenText;
    std::vector<std::vector<std::pair<double, double>>> mProblems;
};

class TCliPreview {
public:
    // Takes --preview and --preview-pages from the command line (usage errors raise
    // TUsageError). Active() is false when --preview was not given.
    explicit TCliPreview(TCliArgs& ioArgs);
    bool Active() const { return mTarget.has_value(); }

    // Before any work: the module is found and the target can take what was asked
    // (a file takes one page). False after reporting why not.
    bool Prepare();

    // The pictures of the run's result inDoc. inStamped: the pages the run stamped,
    // counted from 0, with what is known of them; the default pages are the first
    // and the last of them (of the document when it stamped none). False after
    // reporting why not.
    bool Write(AVDoc inDoc, const std::string& inInput, const std::vector<TCliPreviewPage>& inStamped);

private:
    std::optional<std::string> mTarget;
    std::vector<int32_t> mPages;  // as given: 1 is the first page, -1 the last
    bool mToFolder = false;
    void* mModule = nullptr;
    void* mEntry = nullptr;
};
