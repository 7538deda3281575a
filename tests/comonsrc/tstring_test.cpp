/*
 * Checks the TString class and FindNoCase, with weight on what happens when memory runs out and on
 * who owns the text. FailNextAllocations sets a count on the class that makes coming allocations
 * fail, and the tests use it to show that a failed change leaves a string as it was. The other
 * tests cover positions and counts out of range, copies that must not share later changes, and
 * calls whose source lies in the string's own buffer. Several of them compare addresses and not
 * just texts, because callers hold pointers into the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comonsrc/tstring.h"

namespace {

// Turns allocation failures off again whatever a test left behind.
class TStringTest : public ::testing::Test {
protected:
    // The count belongs to the class and not to one string, so a failure left over here would hit
    // the strings of the next test. Zero clears it.
    void TearDown() override { TString::FailNextAllocations(0); }
};

TEST_F(TStringTest, FailedAllocationLeavesTheText)
{
    // Each row is one way to change a string. The lambdas capture nothing and so convert to plain
    // function pointers; rows that need no second string ignore inOther.
    struct Case {
        const char* mWhat;
        void (*mChange)(TString&, const TString& inOther);
    };
    const Case theCases[] = {
        {"Append string", [](TString& s, const TString&) { s.Append("def"); }},
        {"Append char", [](TString& s, const TString&) { s.Append('d'); }},
        {"Assign string", [](TString& s, const TString&) { s.Assign("xyz"); }},
        {"Assign TString", [](TString& s, const TString& inOther) { s.Assign(inOther); }},
        {"operator=", [](TString& s, const TString& inOther) { s = inOther; }},
        {"RemoveFirst", [](TString& s, const TString&) { s.RemoveFirst(1); }},
        {"RemoveLast", [](TString& s, const TString&) { s.RemoveLast(1); }},
    };
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        TString theText("abc");
        const TString theOther("xyz");
        // Set after both strings are built, since their constructors need memory too. 1000 is far
        // more than one change asks for, so a second attempt within the same call fails as well.
        TString::FailNextAllocations(1000);
        theCase.mChange(theText, theOther);
        TString::FailNextAllocations(0);
        EXPECT_STREQ(theText.GetText(), "abc");
        EXPECT_EQ(theText.GetLength(), 3);
    }
}

TEST_F(TStringTest, TheChangeWorksOnceAllocationsSucceedAgain)
{
    TString theText("abc");
    // Just the next allocation fails: the first Append is lost and the second succeeds, giving
    // "abcdef" and not "abcdefdef". The lost text is not kept for later.
    TString::FailNextAllocations(1);
    theText.Append("def");
    theText.Append("def");
    EXPECT_STREQ(theText.GetText(), "abcdef");
}

TEST_F(TStringTest, AppendingNothingKeepsTheBuffer)
{
    TString theText("abc");
    // The address is compared as well as the text: appending "", a null pointer or a NUL character
    // must not move the buffer, so pointers taken earlier stay good.
    const char* theBefore = theText.GetText();
    theText.Append("");
    theText.Append(static_cast<const char*>(nullptr));
    theText.Append('\0');
    EXPECT_EQ(theText.GetText(), theBefore);
    EXPECT_STREQ(theText.GetText(), "abc");
}

TEST_F(TStringTest, PointerAtClampsThePosition)
{
    const TString theText("abc");
    // Positions below 0 give the start and positions above the length give the terminating NUL.
    // For "abc", -5 becomes 0 and 100 becomes 3, so the result can be read in every row.
    const struct {
        int32_t mPosition;
        int32_t mOffset;
    } theCases[] = {{-5, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {100, 3}};
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mPosition);
        EXPECT_EQ(theText.PointerAt(theCase.mPosition), theText.GetText() + theCase.mOffset);
    }
    EXPECT_EQ(*theText.PointerAt(100), '\0');
}

TEST_F(TStringTest, RemoveFirstAndRemoveLast)
{
    // A count from 0 to the length is carried out, and the full length 3 empties the string.
    // Counts outside that range, here 4 and -1, change nothing; they are not clamped as PointerAt
    // does with positions.
    const struct {
        bool mFirst;
        int16_t mCount;
        const char* mResult;
    } theCases[] = {
        {true, 0, "abc"}, {true, 1, "bc"}, {true, 3, ""}, {true, 4, "abc"}, {true, -1, "abc"},
        {false, 0, "abc"}, {false, 1, "ab"}, {false, 3, ""}, {false, 4, "abc"}, {false, -1, "abc"},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(std::string(theCase.mFirst ? "RemoveFirst " : "RemoveLast ") + std::to_string(theCase.mCount));
        TString theText("abc");
        if (theCase.mFirst)
            theText.RemoveFirst(theCase.mCount);
        else
            theText.RemoveLast(theCase.mCount);
        EXPECT_STREQ(theText.GetText(), theCase.mResult);
    }
}

TEST_F(TStringTest, FindNoCasePointsIntoTheSearchedText)
{
    // Letters match in either case on both sides, and the first match wins: in "a.txt.TXT" the
    // pattern "TXT" is found at 2, not at 6. A pattern longer than the text is not found.
    const struct {
        const char* mText;
        const char* mPattern;
        int mOffset;  // -1: not found
    } theCases[] = {
        {"report.pdf", ".PDF", 6},
        {"REPORT.PDF", ".pdf", 6},
        {"a.txt.TXT", "TXT", 2},
        {"report.pdf", ".txt", -1},
        {"pdf", "report.pdf", -1},
        {"", "x", -1},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(std::string(theCase.mText) + " / " + theCase.mPattern);
        // The result points into mText itself, so adding the offset to the same base pointer must
        // give the same address.
        const char* theFound = FindNoCase(theCase.mText, TString(theCase.mPattern));
        if (theCase.mOffset < 0)
            EXPECT_EQ(theFound, nullptr);
        else
            EXPECT_EQ(theFound, theCase.mText + theCase.mOffset);
    }
}

TEST_F(TStringTest, ValueSemanticsAndSelfReference)
{
    TString theText("abc");
    TString theCopy(theText);
    TString theAssigned;
    theAssigned = theText;
    // Changes the original after both kinds of copy were made; "abc" in each copy shows that they
    // own their text.
    theText.Append("d");
    EXPECT_STREQ(theCopy.GetText(), "abc");
    EXPECT_STREQ(theAssigned.GetText(), "abc");
    EXPECT_NE(theCopy.GetText(), theText.GetText());

    // The source is the buffer that has to grow, so it must be read before that buffer is
    // released: "abcd" becomes "abcdabcd".
    theText.Append(theText.GetText());
    EXPECT_STREQ(theText.GetText(), "abcdabcd");
    // Position 5 of "abcdabcd" is the second "b", so the string is assigned its own tail "bcd",
    // again from inside its buffer.
    theText.Assign(theText.PointerAt(5));
    EXPECT_STREQ(theText.GetText(), "bcd");
    theText = theText;
    EXPECT_STREQ(theText.GetText(), "bcd");
}

TEST_F(TStringTest, EqualityIsExactAndLowerCaseCopyLeavesTheOriginal)
{
    // Equality takes case and length exactly, so a trailing blank makes a difference, and a null
    // pointer equals no text here. LowerCaseCopy returns a new string and must leave this one
    // alone.
    const TString theText("Helvetica Bold");
    EXPECT_TRUE(theText.IsEqual("Helvetica Bold"));
    EXPECT_FALSE(theText.IsEqual("helvetica bold"));
    EXPECT_FALSE(theText.IsEqual("Helvetica Bold "));
    EXPECT_FALSE(theText.IsEqual(nullptr));
    EXPECT_STREQ(theText.LowerCaseCopy().GetText(), "helvetica bold");
    EXPECT_STREQ(theText.GetText(), "Helvetica Bold");
}

}  // namespace
