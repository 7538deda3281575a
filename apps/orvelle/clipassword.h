// The password of a command's input document, for CliOpenDocument (cli.h).
//
//   --password-file FILE   the first line of FILE is the password (a line end, "\n"
//                          or "\r\n", is not part of it); read once, at the start
//   on a terminal          without a password file, a document that needs a password
//                          is asked for with echo off on standard input, up to three
//                          tries
// The password is never printed, logged, written to a file or passed to another
// process; its buffers are wiped when done with.
#pragma once

#include <string>

#include "host/hostapp.h"

// Reads the password file now; raises std::runtime_error naming the file when it
// cannot be read.
void CliReadPasswordFile(const std::string& inPath);
bool CliHavePasswordFile();
// Opens inPath with the password file's password, or asks on a terminal when the
// document needs one. Raises THostOpenError as HostOpenDocument does.
AVDoc CliOpenWithPassword(const std::string& inPath);
// What to add to "FILE: The document is protected by a password." so the user knows
// how to give one.
std::string CliPasswordHint();
