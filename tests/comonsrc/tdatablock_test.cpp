/*
 * Checks a growable byte buffer: when it reallocates and by how much, which appends it ignores,
 * and what it keeps once an allocation has failed. The tests compare capacity, length and bytes
 * after each stage, since one spare byte is always held back and growth depends on it. Failures
 * are provoked through a static counter that makes the next allocations fail, and the fixture
 * resets it after each test. Once set, the error flag stays set and ends all growth, though data
 * that still fits is accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comonsrc/tdatablock.h"
#include "comonsrc/tstring.h"

namespace {

class TDataBlockTest : public ::testing::Test {
protected:
    void TearDown() override { TDataBlock::FailNextAllocations(0); }
};

std::string Contents(const TDataBlock& inBlock)
{
    // The length is passed explicitly because the block's bytes are not stored with a terminator.
    return std::string(inBlock.GetData(), static_cast<size_t>(inBlock.GetLength()));
}

// Appends of the given sizes (made of letters a, b, c, ... one per append) and the
// capacity expected after each.
TEST_F(TDataBlockTest, GrowsByNeedPlusStep)
{
    struct Step {
        int32_t mCount;
        int32_t mCapacityAfter;
    };
    // An append grows the block when length plus count reaches the capacity, and the new capacity
    // is old capacity + count + step. The step starts as the initial capacity, or 2048 if that is
    // 0. With capacity 10, nine bytes fit; the tenth gives 10 + 1 + 10 = 21. With step 4, 16 + 20
    // + 4 = 40, then 39 bytes fit and the fortieth gives 40 + 1 + 4 = 45.
    const struct {
        const char* mWhat;
        int32_t mInitialCapacity;
        int32_t mGrowBy;  // 0: keep the constructor's step
        std::vector<Step> mSteps;
    } theCases[] = {
        {"capacity 0 takes 10 bytes", 0, 0, {{10, 2058}}},
        {"capacity N fed N bytes in one call", 100, 0, {{100, 300}}},
        {"capacity 10 takes 9 bytes, the 10th grows", 10, 0, {{9, 10}, {1, 21}}},
        {"pieces that fit stay put", 10, 0, {{5, 10}, {4, 10}, {1, 21}, {10, 21}, {1, 32}}},
        {"step set by the user", 16, 4, {{20, 40}, {19, 40}, {1, 45}}},
        {"large step of the stamp file reader", 50, 65535, {{50, 65635}}},
    };
    for (const auto& theCase : theCases) {
        SCOPED_TRACE(theCase.mWhat);
        TDataBlock theBlock(theCase.mInitialCapacity);
        ASSERT_EQ(theBlock.HasError(), 0);
        EXPECT_EQ(theBlock.GetCapacity(), theCase.mInitialCapacity);
        if (theCase.mGrowBy != 0)
            theBlock.SetGrowBy(theCase.mGrowBy);
        std::string theExpected;
        char theLetter = 'a';
        for (const Step& theStep : theCase.mSteps) {
            // A different letter per append makes lost, repeated or misplaced pieces visible after
            // the data has moved to a larger block.
            const std::string thePiece(static_cast<size_t>(theStep.mCount), theLetter++);
            theBlock.Append(thePiece.data(), theStep.mCount);
            theExpected += thePiece;
            EXPECT_EQ(theBlock.GetCapacity(), theStep.mCapacityAfter) << "after " << theExpected.size() << " bytes";
        }
        EXPECT_EQ(Contents(theBlock), theExpected);
        EXPECT_EQ(theBlock.HasError(), 0);
    }
}

TEST_F(TDataBlockTest, EmptyAppendsChangeNothing)
{
    TDataBlock theBlock(4);
    theBlock.Append("ab", 2);
    theBlock.Append("xyz", 0);
    // Five more bytes would need growth, so the unchanged capacity below shows that a null pointer
    // is turned away before any growth.
    theBlock.Append(nullptr, 5);
    theBlock.Append("xyz", -3);
    theBlock.Append(TString(""));
    EXPECT_EQ(Contents(theBlock), "ab");
    EXPECT_EQ(theBlock.GetCapacity(), 4);
}

TEST_F(TDataBlockTest, AppendsAStringWithoutItsTerminator)
{
    TDataBlock theBlock(0);
    theBlock.Append(TString("q 1 0 0 1 "));
    theBlock.Append(TString("0 0 cm"));
    EXPECT_EQ(Contents(theBlock), "q 1 0 0 1 0 0 cm");
}

TEST_F(TDataBlockTest, FailedConstructionHoldsNothing)
{
    // The single failure is used up by the constructor. The later append is refused because of the
    // error flag, not because another allocation fails.
    TDataBlock::FailNextAllocations(1);
    TDataBlock theBlock(10);
    EXPECT_EQ(theBlock.HasError(), 1);
    EXPECT_EQ(theBlock.GetCapacity(), 0);
    EXPECT_EQ(theBlock.GetLength(), 0);
    theBlock.Append("abc", 3);
    EXPECT_EQ(theBlock.GetLength(), 0);
    EXPECT_EQ(theBlock.HasError(), 1);
}

TEST_F(TDataBlockTest, FailedGrowthKeepsTheDataAndStopsGrowing)
{
    TDataBlock theBlock(8);
    theBlock.Append("abc", 3);
    // Kept to show that a failed growth leaves the old memory in place, not merely equal bytes.
    const char* theData = theBlock.GetData();

    TDataBlock::FailNextAllocations(1);
    theBlock.Append("0123456789", 10);  // needs growth, which fails: nothing of it is appended
    EXPECT_EQ(theBlock.HasError(), 1);
    EXPECT_EQ(theBlock.GetCapacity(), 8);
    EXPECT_EQ(theBlock.GetData(), theData);
    EXPECT_EQ(Contents(theBlock), "abc");

    // Allocations would succeed now, but the flag stays set: growth is over.
    theBlock.Append("0123456789", 10);
    EXPECT_EQ(Contents(theBlock), "abc");
    EXPECT_EQ(theBlock.GetCapacity(), 8);

    // What fits into the block still goes in, up to the reserved spare byte.
    theBlock.Append("defg", 4);
    EXPECT_EQ(Contents(theBlock), "abcdefg");
    theBlock.Append("h", 1);
    EXPECT_EQ(Contents(theBlock), "abcdefg");
    EXPECT_EQ(theBlock.HasError(), 1);
}

TEST_F(TDataBlockTest, FailedFormattedAppendIsAllOrNothing)
{
    TDataBlock theBlock(4);
    TDataBlock::FailNextAllocations(1);
    // The formatted text "12345 Tf" has 8 bytes and the block only 4, so it must grow; when that
    // fails, not even the part that would fit is written.
    theBlock.AppendFormat("%d %s", 12345, "Tf");
    EXPECT_EQ(theBlock.GetLength(), 0);
    EXPECT_EQ(theBlock.HasError(), 1);
}

TEST_F(TDataBlockTest, AppendFormat)
{
    TDataBlock theBlock(0);
    theBlock.AppendFormat("/%s %ld Tf\n", "F1", 12L);
    theBlock.AppendFormat("%s", "");
    EXPECT_EQ(Contents(theBlock), "/F1 12 Tf\n");

    TDataBlock theLong(0);
    // The longest text that passes: 1023 characters and the terminator fill the 1024-byte format
    // buffer.
    theLong.AppendFormat("%s", std::string(1023, 'x').c_str());
    EXPECT_EQ(theLong.GetLength(), 1023);
    EXPECT_EQ(Contents(theLong), std::string(1023, 'x'));
}

TEST_F(TDataBlockTest, AppendFormatOfTooLongATextIsAProgrammingError)
{
    // In this style the child process runs the test program anew up to the death statement, which
    // is more reliable than a plain fork if threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string theText(1024, 'x');
    EXPECT_DEATH(
        {
            TDataBlock theBlock(0);
            theBlock.AppendFormat("%s", theText.c_str());
        },
        "theStringLength < sizeof\\( theBuffer \\)");
}

TEST_F(TDataBlockTest, NegativeCountsNeverShrinkTheBlock)
{
    TDataBlock theBlock(4);
    theBlock.Append("abc", 3);
    // A negative count leaves the capacity alone and isn't treated as an error.
    theBlock.Grow(-100);
    EXPECT_EQ(theBlock.GetCapacity(), 4);
    EXPECT_EQ(theBlock.HasError(), 0);

    // The append needs 3 + 5 = 8 bytes in a block of 4. Adding this step unchecked would give a
    // negative capacity, so the test asks only that the result holds the data.
    theBlock.SetGrowBy(-1000);
    theBlock.Append("defgh", 5);
    EXPECT_EQ(Contents(theBlock), "abcdefgh");
    EXPECT_GE(theBlock.GetCapacity(), theBlock.GetLength());
}

}  // namespace
