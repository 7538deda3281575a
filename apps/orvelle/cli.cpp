// The CLI's command registry and shared helpers (cli.h).
#include "apps/orvelle/cli.h"
#include "apps/orvelle/clipassword.h"
#include "host/hostlock.h"
#include "host/hoststampreport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>

namespace {
// How this run's saves may replace their target (--force), set with the common options.
THostSaveOptions gSaveOptions;
// Read by CliAllowChange and CliReportInput; false until TakeCommonOptions has run.
bool gAllowSigned = false;  // --allow-signed
// The input an --in-place command saves over, and its lock once opened (held to the
// end of the run, past the rename of the save). --no-wait: fail instead of waiting.
std::string gLockedInput;
bool gNoWait = false;
std::unique_ptr<THostFileLock> gInputLock;

// Built on first use, so static registrars in different source files can add commands whatever
// order they are initialised in.
std::vector<TCliCommand>& Commands()
{
    static std::vector<TCliCommand> theCommands;
    return theCommands;
}
}  // namespace

// Sorts again after each registration, which may move the elements: pointers from FindCliCommand
// or CliSteps hold only while no further command is registered.
TCliRegistrar::TCliRegistrar(TCliCommand inCommand)
{
    // By the command's name; the steps of one command stay in the order they are
    // registered (plan, run, assemble), after the command itself.
    auto theFirstWord = [](const TCliCommand& inOne) {
        // The part before the first space, so "foo" and "foo plan" compare as equal and the stable
        // sort leaves them in order of arrival.
        const char* theSpace = std::strchr(inOne.mName, ' ');
        return std::string(inOne.mName, theSpace == nullptr ? std::strlen(inOne.mName) : static_cast<size_t>(theSpace - inOne.mName));
    };
    Commands().push_back(std::move(inCommand));
    std::stable_sort(Commands().begin(), Commands().end(), [&](const TCliCommand& inA, const TCliCommand& inB) {
        return theFirstWord(inA) < theFirstWord(inB);
    });
}

const std::vector<TCliCommand>& CliCommands() { return Commands(); }

// Compares the whole name, so a step is found only by its full name with the space. Answers null
// for an unknown name.
const TCliCommand* FindCliCommand(const std::string& inName)
{
    for (const TCliCommand& theCommand : Commands()) {
        if (inName == theCommand.mName) return &theCommand;
    }
    return nullptr;
}

std::vector<const TCliCommand*> CliSteps(const TCliCommand& inCommand)
{
    // The space at the end keeps "foo" from matching itself or a command "foobar".
    const std::string thePrefix = std::string(inCommand.mName) + " ";
    std::vector<const TCliCommand*> theSteps;
    for (const TCliCommand& theCommand : Commands()) {
        if (std::string(theCommand.mName).rfind(thePrefix, 0) == 0) theSteps.push_back(&theCommand);
    }
    return theSteps;
}

// A row whose second field is null is a flag; the parser in TCliArgs takes a value only for a row
// that names one. "o" and "output" are separate rows, joined in TakeCommonOptions.
const std::vector<TCliOption>& CliSavingOptions()
{
    static const std::vector<TCliOption> theOptions{
        {"o", "OUT.pdf", "write the result to OUT.pdf (also --output OUT.pdf)"},
        {"output", "OUT.pdf", nullptr},
        {"in-place", nullptr, "write the result over the input itself"},
        {"quiet", nullptr, "no progress bar"},
        {"force", nullptr, "save even over a read-only file or one with other hard links (which are split off)"},
        {"allow-signed", nullptr,
         "change a signed document anyway, saved as an incremental update that keeps the signed revision"},
        {"incremental", nullptr,
         "append the changes to the file as it was instead of writing it anew; earlier revisions stay in it"},
        {"no-wait", nullptr, "with --in-place: fail at once when another orvelle is changing the file"},
        kCliPasswordFileOption,
    };
    return theOptions;
}

const std::vector<TCliOption>& CliGlobalOptions()
{
    static const std::vector<TCliOption> theOptions{
        {"max-memory", "SIZE", "limit the address space to SIZE bytes (suffix K, M or G); more fails as out of memory"},
        {"help", nullptr, "show the command's help and exit (also -h)"},
        {"h", nullptr, nullptr},
    };
    return theOptions;
}

// The command's own options come first, and the parser stops at the first match, so they win over
// a shared option of the same name.
std::vector<TCliOption> CliAllOptions(const TCliCommand& inCommand)
{
    std::vector<TCliOption> theOptions = inCommand.mOptions;
    if (inCommand.mSaving)
        theOptions.insert(theOptions.end(), CliSavingOptions().begin(), CliSavingOptions().end());
    theOptions.insert(theOptions.end(), CliGlobalOptions().begin(), CliGlobalOptions().end());
    return theOptions;
}

// Splits the command line in one pass: declared options go to mTaken with their values, everything
// else to mArgs for Positionals. Options may therefore stand before, between or after the words.
TCliArgs::TCliArgs(const TCliCommand& inCommand, std::vector<std::string> inArgs)
    : mCommand(&inCommand), mCommandName(inCommand.mName), mDeclared(CliAllOptions(inCommand))
{
    bool theOnlyWords = false;
    for (size_t i = 0; i < inArgs.size(); ++i) {
        const std::string& theArg = inArgs[i];
        // An empty argument and a lone "-" count as words, as does everything after "--".
        if (theOnlyWords || theArg.size() < 2 || theArg[0] != '-') {
            mArgs.push_back(theArg);
            continue;
        }
        if (theArg == "--") {
            theOnlyWords = true;
            // The "--" is kept, so that Positionals can tell the words after it from unknown
            // options.
            mArgs.push_back(theArg);
            continue;
        }
        const TCliOption* theRow = nullptr;
        std::string theValue;
        bool theInline = false;
        for (const TCliOption& theOption : mDeclared) {
            // A name of one letter is spelled with one dash, a longer one with two. A value may
            // follow "=", and only the first "=" splits: "--output=a=b.pdf" gives "a=b.pdf". A
            // flag takes none, so "--quiet=1" matches no row.
            const std::string theSpelling = (std::strlen(theOption.mName) == 1 ? "-" : "--") + std::string(theOption.mName);
            if (theArg == theSpelling) {
                theRow = &theOption;
            } else if (theOption.mValue != nullptr && theArg.rfind(theSpelling + "=", 0) == 0) {
                theRow = &theOption;
                theValue = theArg.substr(theSpelling.size() + 1);
                theInline = true;
            }
            if (theRow != nullptr) break;
        }
        if (theRow == nullptr) {
            mArgs.push_back(theArg);  // Positionals says it is unknown
            continue;
        }
        if (theRow->mValue != nullptr && !theInline) {
            // The next argument is taken as the value whatever it looks like; only the end of the
            // line counts as a missing value.
            if (i + 1 == inArgs.size()) throw TUsageError(theArg + " needs a value");
            theValue = inArgs[++i];
        }
        // Looks for the same name in what was taken so far. "-o" with "--output" passes here,
        // because the names differ, and is refused in TakeCommonOptions.
        if (!theRow->mRepeatable && Option(theRow->mName))
            throw TUsageError((std::strlen(theRow->mName) == 1 ? "-" : "--") + std::string(theRow->mName) +
                              " is given more than once");
        mTaken.emplace_back(theRow->mName, theValue);
    }
}

// Reading an undeclared option is a mistake in the command's code, not in the user's input, hence
// a logic_error and not a TUsageError.
const TCliOption& TCliArgs::Declared(const std::string& inName) const
{
    for (const TCliOption& theOption : mDeclared) {
        if (inName == theOption.mName) return theOption;
    }
    throw std::logic_error("orvelle " + mCommandName + " reads the option " + inName +
                           ", which its table of options does not declare");
}

// Nothing is removed from mTaken, so asking twice gives the same answer.
bool TCliArgs::TakeFlag(const std::string& inName)
{
    Declared(inName);
    return Option(inName).has_value();
}

std::optional<std::string> TCliArgs::TakeValue(const std::string& inName)
{
    Declared(inName);
    return Option(inName);
}

// For repeatable options: the values in the order of the command line, empty when the option was
// not given.
std::vector<std::string> TCliArgs::TakeValues(const std::string& inName)
{
    Declared(inName);
    std::vector<std::string> theValues;
    for (const auto& [theName, theValue] : mTaken) {
        if (theName == inName) theValues.push_back(theValue);
    }
    return theValues;
}

// Finds the first entry of that name without checking the declaration, so the constructor can use
// it while still parsing. A flag that was given has an empty string as its value, which differs
// from nullopt.
std::optional<std::string> TCliArgs::Option(const std::string& inName) const
{
    for (const auto& [theName, theValue] : mTaken) {
        if (theName == inName)
            return theValue;
    }
    return std::nullopt;
}

// Call it before OutputFor, CliOpenDocument and CliSaveDocument: besides the members it sets the
// file-wide save options, --allow-signed and --no-wait, which those functions read.
void TCliArgs::TakeCommonOptions()
{
    if (!mCommand->mSaving)
        throw std::logic_error("orvelle " + mCommandName + " takes the saving options without declaring them");
    mOutput = Option("o");
    if (mOutput && Option("output"))
        throw TUsageError("give the output once: -o OUT or --output OUT");
    if (!mOutput)
        mOutput = Option("output");
    // Reached by "--output=" or an empty argument after -o.
    if (mOutput && mOutput->empty()) throw TUsageError("-o needs a file name");
    mInPlace = Option("in-place").has_value();
    mQuiet = Option("quiet").has_value();
    mForce = Option("force").has_value();
    gSaveOptions.mForce = mForce;
    gSaveOptions.mIncremental = Option("incremental").has_value();
    gAllowSigned = Option("allow-signed").has_value();
    gNoWait = Option("no-wait").has_value();
}

// Reports unknown options, so a command that never calls it lets them pass. Only the first "--" is
// dropped: "a -- -b -- c" gives a, -b, -- and c.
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
    // The words are handed over once; a second call returns an empty list.
    mArgs.clear();
    return theWords;
}

// Compares device and inode, so links and different spellings of one path are recognised. False
// when either file cannot be examined, as with an output that does not exist yet.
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
        // The remaining kinds of refusal are those that --force overrides, so the message names
        // it.
        throw std::runtime_error(theError.Text() + " (--force saves it anyway)");
    } catch (const ASException&) {
        // A path the save cannot use at all: the save itself says why.
    }
}

void TCliArgs::TakeDryRunOptions()
{
    // Both options must be in the command's table, or TakeFlag throws a logic_error.
    mDryRun = TakeFlag(kCliDryRunOption.mName);
    mJson = TakeFlag(kCliJsonOption.mName);
    if (mJson && !mDryRun) throw TUsageError("--json goes with --dry-run");
}

// Call it after TakeDryRunOptions and TakeCommonOptions and before CliOpenDocument. Although
// const, it records the input of an --in-place run in gLockedInput, which makes the later open
// take the lock. An empty answer means a dry run.
std::string TCliArgs::OutputFor(const std::string& inInput) const
{
    // Nothing is written: no target to check, no lock to take.
    if (mDryRun) return std::string();
    if (mOutput && mInPlace) throw TUsageError("give either -o OUT or --in-place, not both");
    if (mInPlace) {
        CheckTarget(inInput);
        gLockedInput = inInput;
        return inInput;
    }
    if (!mOutput) throw TUsageError("no output file: give -o OUT or --in-place");
    // Writing over the input is allowed only through --in-place, since only that way is the file
    // locked.
    if (SameFile(*mOutput, inInput)) throw TUsageError(*mOutput + " is the input file; use --in-place to change it");
    CheckTarget(*mOutput);
    return *mOutput;
}

AVDoc CliOpenDocument(const std::string& inPath)
{
    // The lock is taken before the file is read, so that another orvelle's save cannot fall
    // between this read and this run's save. The path is compared as text: pass the same spelling
    // as to OutputFor. Once gInputLock is set, a second open does not lock again.
    if (!gLockedInput.empty() && inPath == gLockedInput && !gInputLock) {
        const THostFileLock::TResult theLock = THostFileLock::Acquire(
            inPath, !gNoWait,
            [&] {
                std::fprintf(stderr, "%swaiting for another orvelle on %s...\n", CliMessagePrefix().c_str(),
                             inPath.c_str());
            },
            gInputLock);
        if (theLock == THostFileLock::TResult::kBusy) {
            // From here on a null answer means the error has already been reported; the caller
            // need not report it again.
            CliReportError(inPath + " is being changed by another orvelle (--no-wait: not waiting)");
            return nullptr;
        }
    }
    try {
        return CliOpenWithPassword(inPath);
    } catch (const THostOpenError& theError) {
        // The hint about giving a password is added only when the password was the reason.
        const std::string theHint = theError.GetCode() == kErrPDFPassword ? CliPasswordHint() : std::string();
        CliRun().Fail(theError.Text(inPath) + theHint, theError.GetCode());
        return nullptr;
    } catch (const ASException& theError) {
        CliReportError(inPath, theError.GetCode());
        return nullptr;
    }
}

// Saves with the options as they stand now, including the incremental mode that CliAllowChange may
// have switched on, so that check must come first. On failure the error is reported and the answer
// is false.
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

PDDoc CliPDDoc(AVDoc inDoc)
{
    // The cast holds only because the name and version asked for are those of AcroViewHFTRec;
    // change them together.
    auto* theAcroView = static_cast<AcroViewHFTRec*>(HostGetTable(kAcroViewHFTName, kAcroViewHFTVersion));
    return theAcroView->AVDocGetPDDoc(inDoc);
}

// Copies the flags as they are at the call. Made before CliAllowChange, the input may say that a
// signed document is not saved incrementally when it will be.
THostReportInput CliReportInput(const std::string& inPath)
{
    THostReportInput theInput;
    theInput.mPath = inPath;
    theInput.mAllowSigned = gAllowSigned;
    theInput.mIncremental = gSaveOptions.mIncremental;
    return theInput;
}

// Call it between opening and saving. Signatures are looked up even when nothing changes, so a
// failure to read them answers false in either case.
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
    // An unsigned document, or a run that changes nothing, needs no permission and leaves the save
    // mode alone.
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

