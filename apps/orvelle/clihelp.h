// What the command tables (cli.h) tell people and shells: the list of commands,
// each command's --help, the manual page orvelle(1) (climanpage.cpp) and the bash
// completion (clicompletion.cpp). All of it is made from the same rows the parser
// takes, so none of it can name an option the parser does not know.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "apps/orvelle/cli.h"

// "orvelle stamp IN.pdf --stamp-file FILE.txt (-o OUT.pdf | --in-place) [OPTION...]"
std::string CliUsageLine(const TCliCommand& inCommand);
// "orvelle --help": the usage and one line per command.
void CliPrintCommandList(FILE* inStream);
// "orvelle COMMAND --help": usage, what it does, every option with one line, the
// exit status, examples. A command with steps lists its steps.
void CliPrintHelp(FILE* inStream, const TCliCommand& inCommand);
// A usage error: "orvelle: COMMAND: TEXT", the usage line and
// "Try 'orvelle COMMAND --help'."
void CliPrintUsageError(const TCliCommand* inCommand, const std::string& inText);

// The exit statuses of a command: the usual three with the command's own meanings
// over them, and any more it has, in order.
std::vector<TCliExit> CliExits(const TCliCommand& inCommand);
// "-o OUT.pdf", "--stamp-file FILE.txt", "--quiet"
std::string CliOptionSpelling(const TCliOption& inOption);
// A description's paragraphs (separated by "\n").
std::vector<std::string> CliParagraphs(const char* inText);
// inText cut into lines of at most inWidth characters at blanks.
std::vector<std::string> CliWrap(const std::string& inText, size_t inWidth);

// The manual page orvelle(1) in groff's man macros.
void CliWriteManPage(FILE* inStream);
// The bash completion of orvelle: commands, steps, options, option values and
// file names by their extension.
void CliWriteBashCompletion(FILE* inStream);
