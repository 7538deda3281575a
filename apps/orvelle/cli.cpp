// The CLI's command registry and shared helpers (cli.h).
#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipassword.h"
#include "host/hostlock.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>

namespace {
// How this run's saves may replace their target (--force), set with the common options.
THostSaveOptions gSaveOptions;
bool gAllowSigned = false;  // --allow-signed
// The input an --in-place command saves over, and its lock once opened (held to the
// end of the run, past the rename of the save). --no-wait: fail instead of waiting.
std::string gLockedInput;
bool gNoWait = false;
std::unique_ptr<THostFileLock> gInputLock;

std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> theCommands;
    return theCommands;
}
}  // namespace

TCliRegistrar::TCliRegistrar(const char* inName, const char* inUsage, TCliProc inRun, bool inHidden)
{
    Commands().push_back(TCliCommand{inName, inUsage, inRun, inHidden});
    std::sort(Commands().begin(), Commands().end(),
              [](const TCliCommand& inA, const TCliCommand& inB) { return std::strcmp(inA.mName, inB.mName) < 0; });
}

const std::vector<TCliCommand>& CliCommands() { return Commands(); }

const TCliCommand* FindCliCommand(const std::string& inName)
{
    for (const TCliCommand& theCommand : Commands()) {
        if (inName == theCommand.mName) return &theCommand;
    }
    return nullptr;
}

TCliArgs::TCliArgs(std::string inCommand, std::vector<std::string> inArgs)
    : mCommand(std::move(inCommand)), mArgs(std::move(inArgs))
{
}

bool TCliArgs::TakeFlag(const std::string& inName)
{
    std::string theOption = "--" + inName;
    for (auto theIt = mArgs.begin(); theIt != mArgs.end(); ++theIt) {
        if (*theIt == "--") break;
        if (*theIt == theOption) {
            mArgs.erase(theIt);
            return true;
        }
    }
    return false;
}

std::optional<std::string> TCliArgs::TakeValue(const std::string& inName)
{
    std::string theOption = inName.size() == 1 ? "-" + inName : "--" + inName;
    for (auto theIt = mArgs.begin(); theIt != mArgs.end(); ++theIt) {
        if (*theIt == "--") break;
        if (*theIt == theOption) {
            if (theIt + 1 == mArgs.end()) throw TUsageError(theOption + " needs a value");
            std::string theValue = *(theIt + 1);
            mArgs.erase(theIt, theIt + 2);
            return theValue;
        }
        if (theIt->rfind(theOption + "=", 0) == 0) {
            std::string theValue = theIt->substr(theOption.size() + 1);
            mArgs.erase(theIt);
            return theValue;
        }
    }
    return std::nullopt;
}

const std::vector<TCliOption>& CliSavingOptions()
{
    static const std::vector<TCliOption> theOptions{
        {"o", "OUT.pdf", "write the result to OUT.pdf (also --output OUT.pdf)"},
        {"output", "OUT.pdf", nullptr},
        {"in-place", nullptr, "write the result over the input itself"},
        {"quiet", nullptr, "no progress bar"},
        {"force", nullptr, "save even over a read-only file or one with other hard links (which are split off)"},
        {"allow-signed", nullptr,
         "change a signed document anyway: it is then saved as an incremental update, so the signed "
         "revision stays in the file and can still be verified as such"},
        {"incremental", nullptr,
         "append the changes to the file as it was (an incremental update) instead of writing it anew; "
         "with --in-place only the new bytes are written. Earlier revisions, stamps included, stay in the file "
         "(undo too takes a stamp out of the newest revision only); orvelle resave without --incremental removes them"},
        {"no-wait", nullptr, "with --in-place: fail at once when another orvelle is changing the file, instead of waiting"},
    };
    return theOptions;
}

const std::vector<TCliOption>& CliGlobalOptions()
{
    static const std::vector<TCliOption> theOptions{
        {"password-file", "FILE", "open an encrypted input with the password on the first line of FILE"},
        {"max-memory", "SIZE",
         "limit the address space to SIZE bytes (suffix K, M or G); a command that needs more fails "
         "with an out-of-memory message"},
    };
    return theOptions;
}

void TCliArgs::TakeDeclared(const std::vector<TCliOption>& inOptions)
{
    for (const TCliOption& theOption : inOptions) {
        std::optional<std::string> theValue;
        if (theOption.mValue != nullptr)
            theValue = TakeValue(theOption.mName);
        else if (TakeFlag(theOption.mName))
            theValue = std::string();
        if (theValue)
            mTaken.emplace_back(theOption.mName, *theValue);
    }
}

std::optional<std::string> TCliArgs::Option(const std::string& inName) const
{
    for (const auto& [theName, theValue] : mTaken) {
        if (theName == inName)
            return theValue;
    }
    return std::nullopt;
}

std::string TCliArgs::TakeSubcommand()
{
    if (mArgs.empty() || mArgs[0].empty() || mArgs[0][0] == '-') return std::string();
    std::string theWord = mArgs[0];
    mArgs.erase(mArgs.begin());
    return theWord;
}

void TCliArgs::TakeCommonOptions()
{
    TakeDeclared(CliSavingOptions());
    mOutput = Option("o");
    if (mOutput && Option("output"))
        throw TUsageError("give the output once: -o OUT or --output OUT");
    if (!mOutput)
        mOutput = Option("output");
    if (mOutput && mOutput->empty()) throw TUsageError("-o needs a file name");
    mInPlace = Option("in-place").has_value();
    mQuiet = Option("quiet").has_value();
    mForce = Option("force").has_value();
    gSaveOptions.mForce = mForce;
    gSaveOptions.mIncremental = Option("incremental").has_value();
    gAllowSigned = Option("allow-signed").has_value();
    gNoWait = Option("no-wait").has_value();
}

void TCliArgs::TakeGlobalOptions()
{
    TakeDeclared(CliGlobalOptions());
}

std::vector<std::string> TCliArgs::Positionals()
{
    std::vector<std::string> theWords;
    bool theOnlyWords = false;
    for (const std::string& theArg : mArgs) {
        if (!theOnlyWords && theArg == "--") {
            theOnlyWords = true;
            continue;
        }
        if (!theOnlyWords && theArg.size() > 1 && theArg[0] == '-') throw TUsageError("unknown option " + theArg);
        theWords.push_back(theArg);
    }
    mArgs.clear();
    return theWords;
}

static bool SameFile(const std::string& inA, const std::string& inB)
{
    struct stat theA, theB;
    if (stat(inA.c_str(), &theA) != 0 || stat(inB.c_str(), &theB) != 0) return false;
    return theA.st_dev == theB.st_dev && theA.st_ino == theB.st_ino;
}

// What the save would refuse is refused before any work: a device or FIFO as a
// usage error, a read-only file (without --force) as a failure.
static void CheckTarget(const std::string& inPath)
{
    try {
        HostCheckSaveTarget(inPath.c_str(), gSaveOptions);
    } catch (const THostSaveError& theError) {
        if (theError.Kind() == THostSaveError::TKind::kNotRegular) throw TUsageError(theError.Text());
        if (theError.Kind() == THostSaveError::TKind::kFailed) throw std::runtime_error(theError.Text());
        throw std::runtime_error(theError.Text() + " (--force saves it anyway)");
    } catch (const ASException&) {
        // A path the save cannot use at all: the save itself says why.
    }
}

std::string TCliArgs::OutputFor(const std::string& inInput) const
{
    if (mOutput && mInPlace) throw TUsageError("give either -o OUT or --in-place, not both");
    if (mInPlace) {
        CheckTarget(inInput);
        gLockedInput = inInput;
        return inInput;
    }
    if (!mOutput) throw TUsageError("no output file: give -o OUT or --in-place");
    if (SameFile(*mOutput, inInput)) throw TUsageError(*mOutput + " is the input file; use --in-place to change it");
    CheckTarget(*mOutput);
    return *mOutput;
}

AVDoc CliOpenDocument(const std::string& inPath)
{
    if (!gLockedInput.empty() && inPath == gLockedInput && !gInputLock) {
        const THostFileLock::TResult theLock = THostFileLock::Acquire(
            inPath, !gNoWait,
            [&] {
                std::fprintf(stderr, "orvelle: waiting for another orvelle on %s...\n", inPath.c_str());
            },
            gInputLock);
        if (theLock == THostFileLock::TResult::kBusy) {
            CliReportError(inPath + " is being changed by another orvelle (--no-wait: not waiting)");
            return nullptr;
        }
    }
    try {
        return CliOpenWithPassword(inPath);
    } catch (const THostOpenError& theError) {
        const std::string theHint = theError.GetCode() == kErrPDFPassword ? CliPasswordHint() : std::string();
        CliRun().Fail(theError.Text(inPath) + theHint, theError.GetCode());
        return nullptr;
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return nullptr;
    }
}

bool CliSaveDocument(AVDoc inDoc, const std::string& inPath)
{
    try {
        HostSaveDocument(inDoc, inPath.c_str(), gSaveOptions);
        return true;
    } catch (const THostSaveError& theError) {
        CliReportError(theError.Text());
        return false;
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return false;
    }
}

bool CliAllowChange(AVDoc inDoc, const std::string& inInput, bool inChanges)
{
    std::vector<THostSignature> theSignatures;
    try {
        auto* theAcroView = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
        theSignatures = HostFindSignatures(theAcroView->AVDocGetPDDoc(inDoc));
    } catch (const ASException& theError) {
        CliReportError(inInput, theError.GetCode());
        return false;
    }
    if (theSignatures.empty() || !inChanges) return true;
    if (gAllowSigned) {
        // The signed revision stays in the file only when the change is appended.
        gSaveOptions.mIncremental = true;
        return true;
    }
    CliReportError(inInput + ": the document is signed: " + HostSignaturesText(theSignatures) +
                   ". A stamp in the page content would invalidate the signature, so nothing was written; "
                   "give --allow-signed to change it anyway as an incremental update that keeps the signed revision.");
    return false;
}

