// The bash completion of orvelle, written from the command tables (clihelp.h). The
// build writes it with `orvelle --print-bash-completion`; it needs bash-completion's
// _init_completion and _filedir, as every script of that package does.
//
// What a word completes to comes from the tables' own placeholders: an option's
// value "FILE.txt" or "OUT.pdf" completes files of that extension, "DIR" folders,
// "FILE" any file, "a|b|c" those words; the positional arguments of the usage line
// ("IN.pdf", "FILE.txt...", "DIR") the same way. A menu item's name ("ITEM-NAME",
// first of the usage line) completes to the names `orvelle menus` lists, asked of
// the orvelle being completed, so they are those of the plug-in it loads.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "apps/orvelle/clihelp.h"

namespace {

// The completion of one placeholder, as a line of bash; empty when the value is typed.
std::string ValueCompletion(const std::string& inPlaceholder)
{
    const size_t theDot = inPlaceholder.rfind('.');
    if (theDot != std::string::npos && theDot + 1 < inPlaceholder.size() &&
        std::all_of(inPlaceholder.begin() + static_cast<long>(theDot) + 1, inPlaceholder.end(),
                    [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }))
        return "_filedir " + inPlaceholder.substr(theDot + 1);
    if (inPlaceholder == "DIR") return "_filedir -d";
    if (inPlaceholder == "FILE") return "_filedir";
    const bool theWords = inPlaceholder.find('|') != std::string::npos ||
                          std::all_of(inPlaceholder.begin(), inPlaceholder.end(), [](char c) {
                              return std::islower(static_cast<unsigned char>(c)) != 0 || c == '-';
                          });
    if (theWords) {
        std::string theList = inPlaceholder;
        std::replace(theList.begin(), theList.end(), '|', ' ');
        return "COMPREPLY=($(compgen -W '" + theList + "' -- \"$cur\"))";
    }
    return std::string();
}

std::string Spelling(const TCliOption& inOption)
{
    return (std::strlen(inOption.mName) == 1 ? "-" : "--") + std::string(inOption.mName);
}

// The placeholders of the positional arguments in a usage line: words that are
// neither options nor the values of the options before them.
std::vector<std::string> Positionals(const char* inArguments)
{
    std::vector<std::string> theWords;
    std::string theText = inArguments == nullptr ? "" : inArguments;
    for (char& c : theText) {
        if (c == '[' || c == ']' || c == '(' || c == ')') c = ' ';
    }
    bool theValueNext = false;
    size_t theAt = 0;
    while (theAt < theText.size()) {
        const size_t theEnd = std::min(theText.find(' ', theAt), theText.size());
        std::string theWord = theText.substr(theAt, theEnd - theAt);
        theAt = theEnd + 1;
        if (theWord.empty() || theWord == "|" || theWord == "...") continue;
        if (theWord[0] == '-') {
            theValueNext = true;
            continue;
        }
        if (theValueNext) {
            theValueNext = false;
            continue;
        }
        if (theWord.size() > 3 && theWord.compare(theWord.size() - 3, 3, "...") == 0) theWord.resize(theWord.size() - 3);
        theWords.push_back(theWord);
    }
    return theWords;
}

// How a positional word completes: the extensions of all placeholders together,
// any file when one of them is not a file of a kind.
std::string PositionalCompletion(const TCliCommand& inCommand)
{
    std::set<std::string> theExtensions;
    bool theFolders = false;
    bool theAny = false;
    for (const std::string& thePlaceholder : Positionals(inCommand.mArguments)) {
        const std::string theLine = ValueCompletion(thePlaceholder);
        if (theLine.rfind("_filedir ", 0) == 0 && theLine != "_filedir -d")
            theExtensions.insert(theLine.substr(9));
        else if (theLine == "_filedir -d")
            theFolders = true;
        else if (thePlaceholder != "ITEM-NAME")  // completed apart (ItemNameCompletion)
            theAny = true;
    }
    if (theAny) return "_filedir";
    if (!theExtensions.empty()) {
        std::string theList;
        for (const std::string& theExtension : theExtensions) theList += (theList.empty() ? "" : "|") + theExtension;
        return "_filedir '" + theList + "'";
    }
    return theFolders ? "_filedir -d" : std::string();
}

// For a command whose first positional is a menu item's name: that name until a
// positional word is given, then the other positionals' completion. inValueOptions:
// the command's options that take a value ("-o|--ui-script"), whose values are no
// positionals.
std::string ItemNameCompletion(const std::string& inValueOptions, const std::string& inAfter)
{
    // The names are the NAME column of orvelle menus (its last but one); the
    // divider, titled "-", is no item to run.
    return "local j given=''\n"
           "                for ((j = at + 1; j < cword; j++)); do\n"
           "                    case ${words[j]} in\n" +
           (inValueOptions.empty() ? std::string() : "                        " + inValueOptions + ") ((j++)) ;;\n") +
           "                        -*) ;;\n"
           "                        *) given=1 ;;\n"
           "                    esac\n"
           "                done\n"
           "                if [[ -z $given ]]; then\n"
           "                    COMPREPLY=($(compgen -W \"$(\"$1\" menus 2>/dev/null |\n"
           "                        awk 'NR > 1 && NF >= 4 && !(NF == 4 && $2 == \"-\") { print $(NF - 1) }')\" -- \"$cur\"))\n"
           "                    __ltrim_colon_completions \"$cur\"\n"
           "                else\n"
           "                    " + (inAfter.empty() ? std::string(":") : inAfter) + "\n"
           "                fi";
}

bool TakesItemName(const TCliCommand& inCommand)
{
    const std::vector<std::string> thePositionals = Positionals(inCommand.mArguments);
    return !thePositionals.empty() && thePositionals.front() == "ITEM-NAME";
}

}  // namespace

void CliWriteBashCompletion(FILE* inStream)
{
    std::string theCommands;
    std::string theValueOptions;  // of every command, before the command's name
    for (const TCliCommand& theCommand : CliCommands()) {
        if (!theCommand.mHidden && std::strchr(theCommand.mName, ' ') == nullptr)
            theCommands += (theCommands.empty() ? "" : " ") + std::string(theCommand.mName);
    }
    for (const TCliOption& theOption : CliGlobalOptions()) {
        if (theOption.mValue != nullptr) theValueOptions += (theValueOptions.empty() ? "" : "|") + Spelling(theOption);
    }
    std::fprintf(inStream,
                 "# bash completion for orvelle. Made by orvelle --print-bash-completion from the command tables.\n"
                 "_orvelle()\n"
                 "{\n"
                 "    local cur prev words cword split\n"
                 // Item names hold a colon: words are not cut there.
                 "    _init_completion -s -n : || return\n"
                 "\n"
                 "    local i at=0 command='' skip=''\n"
                 "    for ((i = 1; i < cword; i++)); do\n"
                 "        if [[ -n $skip ]]; then skip=''; continue; fi\n"
                 "        case ${words[i]} in\n"
                 "            %s) skip=1 ;;\n"
                 "            -*) ;;\n"
                 "            *)\n"
                 "                if [[ -z $command ]]; then\n"
                 "                    command=${words[i]} at=$i\n"
                 "                    case $command in\n",
                 theValueOptions.c_str());
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mRun == nullptr && !CliSteps(theCommand).empty())
            std::fprintf(inStream, "                        %s) ((i + 1 < cword)) && command+=\" ${words[i + 1]}\" ;;\n",
                         theCommand.mName);
    }
    // After "help": a command, then the step of a command with steps.
    std::string theHelpSteps;
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mHidden || theCommand.mRun != nullptr || CliSteps(theCommand).empty()) continue;
        std::string theNames;
        for (const TCliCommand* theStep : CliSteps(theCommand))
            theNames += (theNames.empty() ? "" : " ") + std::string(theStep->mName).substr(std::strlen(theCommand.mName) + 1);
        theHelpSteps += "                    " + std::string(theCommand.mName) + ") COMPREPLY=($(compgen -W '" + theNames +
                        "' -- \"$cur\")) ;;\n";
    }
    std::fprintf(inStream,
                 "                    esac\n"
                 "                fi\n"
                 "                ;;\n"
                 "        esac\n"
                 "    done\n"
                 "\n"
                 "    local options=''\n"
                 "    case $command in\n"
                 "        '')\n"
                 "            case $prev in\n"
                 "                %s) return ;;\n"
                 "            esac\n"
                 "            COMPREPLY=($(compgen -W '%s help --help --version' -- \"$cur\"))\n"
                 "            return\n"
                 "            ;;\n"
                 "        help)\n"
                 "            if ((cword == at + 1)); then\n"
                 "                COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n"
                 "            elif ((cword == at + 2)); then\n"
                 "                case ${words[at + 1]} in\n"
                 "%s"
                 "                esac\n"
                 "            fi\n"
                 "            return\n"
                 "            ;;\n",
                 theValueOptions.c_str(), theCommands.c_str(), theCommands.c_str(), theHelpSteps.c_str());
    for (const TCliCommand& theCommand : CliCommands()) {
        if (theCommand.mHidden) continue;
        const std::vector<const TCliCommand*> theSteps = CliSteps(theCommand);
        if (theCommand.mRun == nullptr && !theSteps.empty()) {
            std::string theNames;
            for (const TCliCommand* theStep : theSteps)
                theNames += (theNames.empty() ? "" : " ") + std::string(theStep->mName).substr(std::strlen(theCommand.mName) + 1);
            std::fprintf(inStream,
                         "        %s)\n"
                         "            COMPREPLY=($(compgen -W '%s --help' -- \"$cur\"))\n"
                         "            return\n"
                         "            ;;\n",
                         theCommand.mName, theNames.c_str());
            continue;
        }
        std::fprintf(inStream, "        '%s')\n            case $prev in\n", theCommand.mName);
        std::string theSpellings;
        std::string theValueSpellings;
        for (const TCliOption& theOption : CliAllOptions(theCommand)) {
            const std::string theSpelling = Spelling(theOption);
            if (theOption.mHelp != nullptr || theOption.mValue != nullptr) {
                // An unlisted alias still completes its value, and is not offered itself.
                if (theOption.mHelp != nullptr) theSpellings += (theSpellings.empty() ? "" : " ") + theSpelling;
            }
            if (theOption.mValue == nullptr) continue;
            theValueSpellings += (theValueSpellings.empty() ? "" : "|") + theSpelling;
            const std::string theLine = ValueCompletion(theOption.mValue);
            std::fprintf(inStream, "                %s) %s%sreturn ;;\n", theSpelling.c_str(), theLine.c_str(),
                         theLine.empty() ? "" : "; ");
        }
        std::fprintf(inStream,
                     "            esac\n"
                     "            options='%s'\n",
                     theSpellings.c_str());
        std::string thePositional = PositionalCompletion(theCommand);
        if (TakesItemName(theCommand)) thePositional = ItemNameCompletion(theValueSpellings, thePositional);
        std::fprintf(inStream,
                     "            if [[ $cur != -* ]]; then\n"
                     "                %s\n"
                     "                return\n"
                     "            fi\n"
                     "            ;;\n",
                     thePositional.empty() ? ":" : thePositional.c_str());
    }
    std::fprintf(inStream,
                 "        *) return ;;\n"
                 "    esac\n"
                 "    $split && return\n"
                 "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                 "}\n"
                 "complete -F _orvelle orvelle\n");
}
