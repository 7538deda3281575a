// SHA-256 of files and bytes, through qpdf's crypto provider (no other library).
#pragma once

#include <string>

// Lower-case hex digest of a whole file; throws std::runtime_error naming the file
// and the system's reason when it cannot be read.
std::string Sha256OfFile(const std::string& inPath);
std::string Sha256OfBytes(const std::string& inBytes);
