// Whether a page's own content is broken in a way that hides what is drawn after it.
//
// Viewers read a page's content streams as one stream. A stream that ends inside a
// string, an array, a dictionary, an inline image or a comment without a line end
// swallows what follows it, so a stamp put over such a page is not shown, although
// the page carries it. Nothing appended to the content can cure that; the check
// only tells. The streams the stamper adds are well-formed and balanced, so a page
// gives the same answer before and after it is stamped.
//
//   HostCheckPageContent(doc, index)   the finding for one page (index from 0)
//   HostCheckContentStreams(streams)   the same for decoded content streams, in order
//   PDPageContentIsBalanced (table)    whether its q and Q pair up (mBalanced), asked by
//                                      a stamping run once per page; the answer also
//                                      serves the stamped-page check below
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

// Raises ASException for a bad document or a page that does not exist. Costs one
// decoding and one pass over each of the page's content streams.
THostContentCheck HostCheckPageContent(PDDoc inDoc, ASInt32 inPageIndex);

THostContentCheck HostCheckContentStreams(const std::vector<std::string_view>& inStreams);
