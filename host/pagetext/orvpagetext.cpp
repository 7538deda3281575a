// liborv_pagetext.so over poppler-cpp (orvpagetext.h). Nothing here is thread-safe
// beyond what poppler is: the host opens and closes documents under its own lock.
#include "host/pagetext/orvpagetext.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <string>

// The handle callers hold between calls; it owns the poppler document, so deleting it in Close
// frees both.
struct OrvPageTextDoc {
    std::unique_ptr<poppler::document> mDocument;
};

namespace {

void QuietPoppler(const std::string&, void*) {}

// Replaces poppler's error output with a function that does nothing. The setting is global to the
// library, not tied to one document.
void Quiet() { poppler::set_debug_error_function(&QuietPoppler, nullptr); }

OrvPageTextDoc* Adopt(poppler::document* inDocument)
{
    // Ownership is taken before the checks, so a document that is still locked is freed when null
    // is returned.
    std::unique_ptr<poppler::document> theDocument(inDocument);
    if (!theDocument || theDocument->is_locked()) return nullptr;
    return new OrvPageTextDoc{std::move(theDocument)};
}

OrvPageTextDoc* OpenFile(const char* inPath) { return Adopt(poppler::document::load_from_file(inPath)); }

OrvPageTextDoc* OpenData(const char* inData, size_t inSize)
{
    // load_from_data takes the bytes over; the raw form would keep pointing at them.
    poppler::byte_array theBytes(inData, inData + inSize);
    return Adopt(poppler::document::load_from_data(&theBytes));
}

int PageCount(OrvPageTextDoc* inDoc) { return inDoc->mDocument->pages(); }

void PageChars(OrvPageTextDoc* inDoc, int inPage, OrvPageTextCharFn inEach, void* inContext)
{
    // Pages count from zero: a document of 3 pages accepts 0 to 2, and other numbers produce no
    // callbacks.
    if (inPage < 0 || inPage >= inDoc->mDocument->pages()) return;
    std::unique_ptr<poppler::page> thePage(inDoc->mDocument->create_page(inPage));
    if (!thePage) return;
    for (const poppler::text_box& theWord : thePage->text_list()) {
        const size_t theLength = theWord.text().size();
        for (size_t i = 0; i < theLength; ++i) {
            const poppler::rectf theBox = theWord.char_bbox(i);
            // Only the box edges are passed on, in the order left, top, right, bottom and narrowed
            // to float; the character itself is not.
            inEach(inContext, static_cast<float>(theBox.left()), static_cast<float>(theBox.top()),
                   static_cast<float>(theBox.right()), static_cast<float>(theBox.bottom()));
        }
    }
}

void Close(OrvPageTextDoc* inDoc) { delete inDoc; }

// Filled by position, so the entries must stay in the order of the fields in OrvPageTextApi.
const OrvPageTextApi kApi = {kOrvPageTextVersion, &Quiet, &OpenFile, &OpenData, &PageCount, &PageChars, &Close};

}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by plain name. The table has
// static storage, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const OrvPageTextApi* OrvPageTextModule(void) { return &kApi; }
