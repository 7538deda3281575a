// The CLI's small objects: qpdf's objects, the nodes of their dictionaries and
// their strings (a 10,000-page stamping run keeps about a million of them alive)
// come from pools of one size each instead of from malloc, which puts an 8-byte
// header before every chunk and rounds it up to 16 bytes beyond that: about 10 MB
// of such a run's peak. clismallobjects.cpp replaces the global operator new and
// delete of the orvelle process with these; the functions here are the pools
// themselves, which the tests call directly.
//
// Only the first thread that allocates (the process's main thread) takes from the
// pools; other threads (the dry run's page readers) use malloc, and the pools'
// objects they free are handed back through a list the main thread empties.
// Nothing goes back to the system before exit. ORVELLE_SYSTEM_MALLOC=1 in the
// environment sends every object to malloc, for heap profilers that watch malloc.
#pragma once

#include <cstddef>

namespace clismall {

constexpr size_t kLargestPooled = 256;  // larger objects are malloc's

// An object of inSize bytes, 16-byte aligned, from the pools; nullptr when it is
// not theirs to give (too large, another thread, pools off, no memory left).
void* TryAllocate(size_t inSize);
// Whether inObject came from TryAllocate.
bool Owns(const void* inObject);
// Gives back an object of the pools (Owns is true), from any thread.
void Release(void* inObject);

}  // namespace clismall
