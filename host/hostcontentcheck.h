// Whether a page's own content is broken in a way that hides what is drawn after it.
//
// Viewers read a page's content streams as one stream. A stream that ends inside a
// string, an array, a dictionary, an inline image or a comment without a line end
// swallows what follows it, so a stamp put over such a page is not shown, although
// the page carries it. Nothing appended to the content can cure that; the check
// only tells.
//
// A page's own content is its content streams less the stamper's: the q and Q
// streams it brackets pages with (the page's SaveStreams) and the stamps of its
// last run (marked UndoLevel), which are well-formed and save and restore in pairs.
// So a page gives the same answer before and after it is stamped or undone, and the
// answer is read once per page while the document is open (THostDoc::mContentChecks)
// and kept: the stamping run's question, the stamped-page note and the dry run's
// finding all take it from there. In a dry run the same pass over the page's
// streams also gives what the report reads of its content (hostcontentlexer.h).
//
//   HostCheckPageContent(doc, index)   the finding for one page (index from 0)
//   HostCheckContentStreams(streams)   the same for decoded content streams, in order
//   PDPageContentIsBalanced (table)    whether its q and Q pair up (mBalanced); asking
//                                      again, or for a page already stamped, costs a
//                                      look-up, not a reading
//
// When a menu item stamps pages whose content is broken, the host says so once per
// document at the end of the item, naming the pages (a note, see hostviewer.cpp);
// not for a scratch copy (hostscratch.h), which is never written.
#pragma once

#include "host/sdk/ashft.h"

#include <string>
#include <string_view>
#include <vector>

struct THostContentCheck {
    bool mBroken = false;
    std::string mWhy;  // when broken, e.g. "it ends inside a string"
    // Read as one stream, the content restores no graphics state it did not save and
    // restores every one it saved, so whatever follows "q content Q" starts in the
    // page's initial state. False when broken, or when a stream cannot be decoded here.
    bool mBalanced = true;
};

// Raises ASException for a bad document or a page that does not exist. The first
// ask of a page costs one decoding and one pass over each of its own content streams.
THostContentCheck HostCheckPageContent(PDDoc inDoc, ASInt32 inPageIndex);

THostContentCheck HostCheckContentStreams(const std::vector<std::string_view>& inStreams);
