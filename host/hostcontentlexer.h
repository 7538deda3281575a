// The tokens of a page's content streams, as the host's two readers of a page's own
// content take them: the check of how its streams end (hostcontentcheck.cpp) and a
// dry run's reader of what it paints and where its text can lie
// (hoststampcontent.cpp). One set of rules for both, and in a reported run one pass
// over each stream serves both (TContentReader::Read with a TPageContentCheck).
//
//   LexContent(bytes, handler)   calls the handler for each token, in order, and
//                                says whether the stream ended inside something
//   TContentBalance              the check's handler: open arrays and dictionaries,
//                                saves and restores
//   TPageContentCheck            the check of one page: which of its streams it reads,
//                                and its finding
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

#include "host/hostcontentcheck.h"

namespace orvhost {

struct THostDoc;

// Each byte's class in a content stream, looked up once per byte.
enum : uint8_t { kContentRegular = 0, kContentWhite = 1, kContentDelimiter = 2 };
constexpr std::array<uint8_t, 256> MakeContentClasses()
{
    std::array<uint8_t, 256> theClasses{};
    for (unsigned char c : {' ', '\n', '\r', '\t', '\f', '\0'}) theClasses[c] = kContentWhite;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) theClasses[c] = kContentDelimiter;
    return theClasses;
}
inline constexpr std::array<uint8_t, 256> kContentClasses = MakeContentClasses();

inline bool IsContentWhite(unsigned char c) { return kContentClasses[c] == kContentWhite; }
inline bool IsContentRegular(unsigned char c) { return kContentClasses[c] == kContentRegular; }

// Where a stream ended: between tokens, or inside something a reader would go on
// reading into whatever follows.
enum class TContentEnd : uint8_t { kClean, kComment, kString, kHexString, kInlineImage };

// Reads one stream's tokens. The handler has:
//   void String(std::string_view body)     a literal string's body (cut short at the end)
//   void HexString(std::string_view body)
//   void Name(std::string_view name)       without its slash
//   void DictStart(), DictEnd(), ArrayStart(), ArrayEnd()
//   void Word(std::string_view word)       any other token: a number, a keyword, an operator,
//                                          "ID" before an inline image's data
//   void InlineImageEnd()                  the "EI" after that data
//   bool Stopped() const                   nothing more of the stream is wanted
template <class THandler>
TContentEnd LexContent(std::string_view inBytes, THandler& ioHandler)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(inBytes.data());
    const size_t theSize = inBytes.size();
    size_t i = 0;
    while (i < theSize && !ioHandler.Stopped()) {
        const unsigned char c = b[i];
        if (IsContentWhite(c)) {
            ++i;
            continue;
        }
        switch (c) {
        case '%':
            while (i < theSize && b[i] != '\n' && b[i] != '\r') ++i;
            // The next stream's first line would be read as the rest of the comment.
            if (i == theSize) return TContentEnd::kComment;
            continue;
        case '(': {
            const size_t theStart = ++i;
            int theDepth = 1;
            for (; i < theSize; ++i) {
                if (b[i] == '\\') {
                    ++i;
                } else if (b[i] == '(') {
                    ++theDepth;
                } else if (b[i] == ')' && --theDepth == 0) {
                    break;
                }
            }
            if (i >= theSize) {
                ioHandler.String(inBytes.substr(theStart));
                return TContentEnd::kString;
            }
            ioHandler.String(inBytes.substr(theStart, i - theStart));
            ++i;
            continue;
        }
        case '<':
            if (i + 1 < theSize && b[i + 1] == '<') {
                ioHandler.DictStart();
                i += 2;
            } else {
                const size_t theStart = ++i;
                while (i < theSize && b[i] != '>') ++i;
                ioHandler.HexString(inBytes.substr(theStart, i - theStart));
                if (i == theSize) return TContentEnd::kHexString;
                ++i;
            }
            continue;
        case '>':
            if (i + 1 < theSize && b[i + 1] == '>') {
                ioHandler.DictEnd();
                i += 2;
            } else {
                ++i;  // a stray closer hides nothing
            }
            continue;
        case '[':
            ioHandler.ArrayStart();
            ++i;
            continue;
        case ']':
            ioHandler.ArrayEnd();
            ++i;
            continue;
        case '/': {
            const size_t theStart = ++i;
            while (i < theSize && IsContentRegular(b[i])) ++i;
            ioHandler.Name(inBytes.substr(theStart, i - theStart));
            continue;
        }
        case ')': case '{': case '}':
            ++i;
            continue;
        default:
            break;
        }
        const size_t theStart = i;
        while (i < theSize && IsContentRegular(b[i])) ++i;
        const std::string_view theWord = inBytes.substr(theStart, i - theStart);
        ioHandler.Word(theWord);
        if (theWord.size() != 2 || theWord[0] != 'I' || theWord[1] != 'D') continue;
        // Inline image data: one white-space byte, then bytes up to "EI" standing as
        // a word of its own, or right after the end marker of ASCII data ("...>EI",
        // as the stamper writes its image stamps).
        ++i;
        for (;; ++i) {
            if (i + 2 > theSize) return TContentEnd::kInlineImage;
            if (b[i] == 'E' && b[i + 1] == 'I' && (IsContentWhite(b[i - 1]) || b[i - 1] == '>') &&
                (i + 2 == theSize || !IsContentRegular(b[i + 2]))) {
                i += 2;
                ioHandler.InlineImageEnd();
                break;
            }
        }
    }
    return TContentEnd::kClean;
}

// The check's reading of a page's streams in order: strings, comments and inline
// images cannot go on into the next stream (a page's content may be split between
// streams only between tokens), so each stream must close them itself; arrays and
// dictionaries are counted over the streams in order, and saves and restores
// outside them.
class TContentBalance {
public:
    void String(std::string_view) {}
    void HexString(std::string_view) {}
    void Name(std::string_view) {}
    void DictStart() { mOpen.push_back('<'); }
    void DictEnd() { Close('<'); }
    void ArrayStart() { mOpen.push_back('['); }
    void ArrayEnd() { Close('['); }
    void Word(std::string_view inWord)
    {
        // Operators inside arrays and dictionaries are not operators.
        if (inWord.size() != 1 || !mOpen.empty()) return;
        if (inWord[0] == 'q') {
            ++mSaved;
        } else if (inWord[0] == 'Q') {
            if (mSaved == 0)
                mRestoredUnsaved = true;
            else
                --mSaved;
        }
    }
    void InlineImageEnd() {}
    bool Stopped() const { return false; }

    // Why a stream that ended so is broken, or nullptr.
    static const char* Why(TContentEnd inEnd);
    // Why the page's last stream left it broken, or nullptr.
    const char* End() const
    {
        if (mOpen.empty()) return nullptr;
        return mOpen.back() == '[' ? "it ends inside an array" : "it ends inside a dictionary";
    }
    bool Balanced() const { return !mRestoredUnsaved && mSaved == 0; }

private:
    void Close(char inOpener)
    {
        // A stray closer is an error a reader reports and passes by: it hides nothing.
        if (!mOpen.empty() && mOpen.back() == inOpener) mOpen.pop_back();
    }
    std::string mOpen;  // the arrays ('[') and dictionaries ('<') open, innermost last
    long mSaved = 0;    // graphics states saved and not yet restored
    bool mRestoredUnsaved = false;
};

// The check of one page's own content, fed its streams in order by whoever decodes
// them (CheckPageContent here, or a dry run's content reader).
class TPageContentCheck {
public:
    explicit TPageContentCheck(QPDFObjectHandle inPage);

    // Whether the check reads this stream of the page (inMarked: its dictionary has
    // the stamper's mark). The stamper's own streams say nothing of the page's
    // content, and nothing after a broken stream is read.
    bool Wants(const QPDFObjectHandle& inStream, bool inMarked) const;
    static bool Marked(QPDFObjectHandle& inDict);
    // Whether the stream is one of the stamper's q and Q brackets of the page.
    bool Brackets(const QPDFObjectHandle& inStream) const;
    // After the stream was decoded (inAttempted: its filters could be undone): whether
    // its bytes are to be lexed. Bytes still under a filter that cannot be undone here
    // say nothing of the content, nor of its saves and restores.
    bool Decoded(bool inAttempted, QPDFObjectHandle& inDict);
    TContentBalance& Balance() { return mBalance; }
    void Ended(TContentEnd inEnd)
    {
        if (mWhy == nullptr) mWhy = TContentBalance::Why(inEnd);
    }
    THostContentCheck Result() const;

private:
    QPDFObjGen mSave;
    QPDFObjGen mRestore;
    TContentBalance mBalance;
    bool mAllRead = true;
    const char* mWhy = nullptr;
};

// In a reported run, the check of a page (index from 0) is read in the same pass as
// what the report needs of its content (hoststampreport.cpp). False when the
// document has no report, or the pass could not give the check's answer: it is then
// read on its own.
bool ReadReportedPageContent(THostDoc* inDoc, int inIndex, QPDFObjectHandle inPage, THostContentCheck& outCheck);

}  // namespace orvhost
