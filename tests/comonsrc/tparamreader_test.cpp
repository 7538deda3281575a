/*
 * Checks how a parameter file's bytes become lines, how a line becomes a key and a value, and how
 * a keyword finds its line. Most tests are tables: Load gives each row's bytes to a TParamReader,
 * and the test compares what the calls answer. ReadLine has two results to watch, the bool and the
 * text, because the call that answers false may still hand out an unended last line. FindLine is
 * checked together with ReadLine, since a successful search leaves the reader just behind the line
 * it found. SplitKeyValue and CompareKeyword are static and need no buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comonsrc/tparamreader.h"
#include "comonsrc/tstring.h"

namespace {

// Gives the reader its own heap copy of the bytes. Empty input goes in as a null pointer with size
// 0, so the empty rows test that form of SetBuffer and not a zero-length array.
void Load(TParamReader& ioReader, const std::string& inBytes)
{
    if (inBytes.empty()) {
        ioReader.SetBuffer(nullptr, 0);
        return;
    }
    // The array is given up to the reader with SetBuffer. Load neither deletes it nor keeps a
    // pointer to it, and the caller's string may go away afterwards.
    char* theBytes = new char[inBytes.size()];
    std::memcpy(theBytes, inBytes.data(), inBytes.size());
    ioReader.SetBuffer(theBytes, static_cast<int32_t>(inBytes.size()));
}

// A string literal with its NUL bytes kept.
template <size_t N>
std::string Bytes(const char (&inText)[N])
{
    // N counts the NUL the compiler adds, so N - 1 is the length as written:
    // Bytes("A\0B\n\0\0C\n") has N = 9 and gives 8 bytes. Building the string from a plain pointer
    // would stop at the first NUL and leave just "A".
    return std::string(inText, N - 1);
}

TEST(ParamReaderReadLine, LineEndsCommentsAndBlanks)
{
    // White space, blank lines and comments are judged on ended lines. An unended rest is handed
    // out as it stands, so "# c" and "\t" appear in mLast although the same text with a line end
    // would be dropped.
    const struct {
        const char* mWhat;
        std::string mBytes;
        std::vector<std::string> mLines;  // the lines answered with true
        std::string mLast;                // the output of the call that answers false
    } theCases[] = {
        {"LF", "A\nB\n", {"A", "B"}, ""},
        {"CR", "A\rB\r", {"A", "B"}, ""},
        {"CR LF", "A\r\nB\r\n", {"A", "B"}, ""},
        {"mixed ends", "A\r\n\n\rB\nC\r", {"A", "B", "C"}, ""},
        {"last line without an end",
         "Begin_Options\r\nVersion ( 2 )\r\nEnd_Options",
         {"Begin_Options", "Version ( 2 )"},
         "End_Options"},
        {"blank and comment lines are dropped",
         "\n   \n#\n  # two blanks then a hash\n\t\v\f \nName (a # b)\n",
         {"Name (a # b)"},
         ""},
        {"a hash after other characters is ordinary", "a#b\nKey # no comment\n", {"a#b", "Key # no comment"}, ""},
        {"white space around a line is kept", "  Key value \t\n", {"  Key value \t"}, ""},
        {"a comment as the last line without an end", "A\n# c", {"A"}, "# c"},
        {"NUL bytes append nothing", Bytes("A\0B\n\0\0C\n"), {"AB", "C"}, ""},
        {"a NUL byte is not white space", Bytes(" \0 \nX\n"), {"  ", "X"}, ""},
        {"high bytes are ordinary characters", "\xA0\n\xE9t\xE9\n", {"\xA0", "\xE9t\xE9"}, ""},
        {"only blank lines", "\r\n \r\n\t", {}, "\t"},
        {"empty", "", {}, ""},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        TParamReader theReader;
        Load(theReader, theCase.mBytes);
        // The old text shows that ReadLine replaces its output even when it answers false: in the
        // row "empty" the expected result is "", not "left over".
        TString theLine("left over");
        for (const std::string& theExpected : theCase.mLines) {
            ASSERT_TRUE(theReader.ReadLine(theLine));
            EXPECT_EQ(std::string(theLine.GetText()), theExpected);
        }
        // The first false carries the unended rest, for example "End_Options". The second false
        // must carry nothing, so a caller that goes on reading does not get the same rest twice.
        EXPECT_FALSE(theReader.ReadLine(theLine));
        EXPECT_EQ(std::string(theLine.GetText()), theCase.mLast);
        EXPECT_FALSE(theReader.ReadLine(theLine));
        EXPECT_STREQ(theLine.GetText(), "");
    }
}

TEST(ParamReaderReadLine, RewindAndSetBufferStartAgain)
{
    TParamReader theReader;
    Load(theReader, "one\ntwo\n");
    TString theLine;
    ASSERT_TRUE(theReader.ReadLine(theLine));
    ASSERT_TRUE(theReader.ReadLine(theLine));
    EXPECT_STREQ(theLine.GetText(), "two");
    // Both lines are used up here, so reading "one" again proves that Rewind moves the position
    // back without a new buffer.
    theReader.Rewind();
    ASSERT_TRUE(theReader.ReadLine(theLine));
    EXPECT_STREQ(theLine.GetText(), "one");

    Load(theReader, "three\n");
    // "three\n" is five letters and one line end, 6 bytes. The reader had already moved past "one"
    // in the old buffer, so a position kept over SetBuffer would miss the start of the new one.
    EXPECT_EQ(theReader.GetSize(), 6);
    ASSERT_TRUE(theReader.ReadLine(theLine));
    EXPECT_STREQ(theLine.GetText(), "three");
}

TEST(ParamReaderSplitKeyValue, KeyValueAndTheParenthesisRule)
{
    // The key ends at the first white space and the value is trimmed. One outer pair of
    // parentheses is then taken off, but just when the value starts with "(" and ends with ")" as
    // two separate characters: "(a) (b)" gives "a) (b", while a single "(" stays. White space
    // inside the pair is kept, so "( 12 )" gives " 12 ". "Size(12)" has no white space and is
    // therefore all key.
    const struct {
        const char* mLine;
        const char* mKey;
        const char* mValue;
    } theCases[] = {
        {"  Text   (Hello World)   ", "Text", "Hello World"},
        {"Text (a (b) c)", "Text", "a (b) c"},
        {"Text (a) (b)", "Text", "a) (b"},
        {"Text ()", "Text", ""},
        {"Text (", "Text", "("},
        {"Text )", "Text", ")"},
        {"Text (x", "Text", "(x"},
        {"Text x)", "Text", "x)"},
        {"Size ( 12 )", "Size", " 12 "},
        {"Size(12)", "Size(12)", ""},
        {"Underlay yes", "Underlay", "yes"},
        {"End_Message", "End_Message", ""},
        {"Text  two  words \t ", "Text", "two  words"},
        {"Key\tvalue\f", "Key", "value"},
        {"Text (( ))", "Text", "( )"},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mLine);
        // Both outputs start with old text, so the rows that expect "" show that a missing key or
        // value clears them.
        TString theKey("old key");
        TString theValue("old value");
        TParamReader::SplitKeyValue(TString(theCase.mLine), theKey, theValue);
        EXPECT_STREQ(theKey.GetText(), theCase.mKey);
        EXPECT_STREQ(theValue.GetText(), theCase.mValue);
    }
}

TEST(ParamReaderSplitKeyValue, TheLineMayBeAnOutput)
{
    TString theLine("Name (First item)");
    TString theValue;
    // The same object is the line and the key output. The value must still come from the full
    // line, although the key "Name" replaces that text. The second half of the test does the same
    // with the value as the output.
    TParamReader::SplitKeyValue(theLine, theLine, theValue);
    EXPECT_STREQ(theLine.GetText(), "Name");
    EXPECT_STREQ(theValue.GetText(), "First item");

    TString theOther("Font (Times Roman)");
    TString theKey;
    TParamReader::SplitKeyValue(theOther, theKey, theOther);
    EXPECT_STREQ(theKey.GetText(), "Font");
    EXPECT_STREQ(theOther.GetText(), "Times Roman");
}

TEST(ParamReaderCompareKeyword, FoldsLettersAndIgnoresOuterWhiteSpace)
{
    // The result is 0 for equal and 1 for different, with no order in it: "Begin_Data2" against
    // "Begin_Data" gives 1 both ways round. Outer white space is ignored on both sides, inner
    // white space counts. The pairs "[" and "{", "@" and "`", "_" and 0x7F differ just in bit
    // 0x20, so folding by that bit alone would wrongly make them equal.
    const struct {
        const char* mText;
        const char* mKeyword;
        int mResult;
    } theCases[] = {
        {"BEGIN_DATA", "Begin_Data", 0},
        {"begin_data", "BEGIN_DATA", 0},
        {"Begin_Data2", "Begin_Data", 1},
        {"Begin_Data", "Begin_Data2", 1},
        {"", "", 0},
        {" \t ", "", 0},
        {"", "X", 1},
        {"X", "", 1},
        {"  end_message \t\r", "End_Message", 0},
        {"End_Message", "\fEnd_Message\v", 0},
        {"Text Mode", "TextMode", 1},
        {"TextMode", "Text Mode", 1},
        {"Text  Mode", "Text Mode", 1},
        {"Begin_Message # first", "Begin_Message", 1},
        // Only a to z fold: neither the neighbours of the letters nor high bytes.
        {"[", "{", 1},
        {"@", "`", 1},
        {"_", "\x7f", 1},
        {"\xE9", "\xC9", 1},
        {"\xE9", "\xE9", 0},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(std::string(theCase.mText) + " / " + theCase.mKeyword);
        EXPECT_EQ(TParamReader::CompareKeyword(theCase.mText, theCase.mKeyword), theCase.mResult);
    }
}

TEST(ParamReaderFindLine, CountsWholeLinesFromTheStart)
{
    // Three of the lines count as Begin_Message: the plain one, the indented lower case one and
    // the upper case one with CR LF. The line with text after the keyword does not match as a
    // whole, and the line starting with a hash is dropped by ReadLine.
    const std::string theFile =
        "Begin_Options\n"
        "End_Options\n"
        "Begin_Message\n"
        "Name (first)\n"
        "End_Message\n"
        "Begin_Message # with a comment, does not count\n"
        "# Begin_Message\n"
        "  begin_message  \n"
        "Name (second)\n"
        "End_Message\n"
        "BEGIN_MESSAGE\r\n"
        "Name (third)\r\n"
        "End_Message\r\n";
    // mWhich counts from 0, so the three matches are 0, 1 and 2, and 3 fails. End_Message 2 is the
    // last line of the file, which is why its mNextLine is empty.
    const struct {
        const char* mKeyword;
        int32_t mWhich;
        bool mFound;
        const char* mNextLine;  // the line read after a successful search
    } theCases[] = {
        {"Begin_Message", 0, true, "Name (first)"},
        {"Begin_Message", 1, true, "Name (second)"},
        {"Begin_Message", 2, true, "Name (third)"},
        {"Begin_Message", 3, false, ""},
        {"End_Message", 2, true, ""},
        {"Begin_Options", 0, true, "End_Options"},
        {"Begin_Options", 1, false, ""},
        {"Name", 0, false, ""},
        {"Begin_Data", 0, false, ""},
    };
    // One reader serves all rows, so each search begins wherever the row before left the position.
    TParamReader theReader;
    Load(theReader, theFile);
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(std::string(theCase.mKeyword) + " " + std::to_string(theCase.mWhich));
        // Every search starts again from the top, whatever was read before.
        TString theLine;
        theReader.ReadLine(theLine);
        theReader.ReadLine(theLine);
        EXPECT_EQ(static_cast<bool>(theReader.FindLine(theCase.mKeyword, theCase.mWhich)), theCase.mFound);
        if (theCase.mFound) {
            const bool theMore = theReader.ReadLine(theLine);
            // An empty mNextLine stands for the end of the buffer, where ReadLine has to answer
            // false.
            EXPECT_EQ(theMore, theCase.mNextLine[0] != '\0');
            EXPECT_STREQ(theLine.GetText(), theCase.mNextLine);
        }
    }
}

TEST(ParamReaderFindLine, StopsAtTheEndAndAtAnEmptyLine)
{
    const struct {
        const char* mWhat;
        std::string mBytes;
        bool mFound;
    } theCases[] = {
        {"empty buffer", "", false},
        {"found", "A\nBegin_Data\n", true},
        // A last line without a line end is never answered with true by ReadLine.
        {"last line without an end", "A\nBegin_Data", false},
        // A line of NUL bytes reads as an empty line, which ends the search.
        {"behind a line of NUL bytes", Bytes("A\n\0\nBegin_Data\n"), false},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        TParamReader theReader;
        Load(theReader, theCase.mBytes);
        EXPECT_EQ(static_cast<bool>(theReader.FindLine("Begin_Data", 0)), theCase.mFound);
    }
}

}  // namespace
