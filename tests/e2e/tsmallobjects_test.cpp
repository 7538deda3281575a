// The CLI's small-object pools (apps/orvelle/clismallobjects.h) called directly:
// which sizes they give, that what they give is aligned and never overlaps, that
// what is given back is given again, and that objects given back by other threads,
// several at once, all come back to the pools' thread.
#include "apps/orvelle/clismallobjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(SmallObjectsTest, SmallSizesComeFromThePoolsAlignedAndApart)
{
    struct Case {
        size_t mSize;
        bool mPooled;
    };
    const Case theCases[] = {{0, true},    {1, true},    {8, true},     {15, true},   {16, true},  {17, true},
                             {96, true},   {100, true},  {200, true},   {255, true},  {256, true},
                             {257, false}, {4096, false}};
    for (const Case& theCase : theCases) {
        SCOPED_TRACE(theCase.mSize);
        // Enough of each to fill more than one slab, every byte written with its own mark.
        std::vector<unsigned char*> theObjects;
        for (int i = 0; i < 3000; ++i) {
            void* theObject = clismall::TryAllocate(theCase.mSize);
            ASSERT_EQ(theObject != nullptr, theCase.mPooled);
            if (theObject == nullptr) break;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(theObject) % 16, 0u);
            EXPECT_TRUE(clismall::Owns(theObject));
            std::memset(theObject, i & 0xFF, theCase.mSize);
            theObjects.push_back(static_cast<unsigned char*>(theObject));
        }
        for (size_t i = 0; i < theObjects.size(); ++i)
            for (size_t b = 0; b < theCase.mSize; ++b) ASSERT_EQ(theObjects[i][b], i & 0xFF) << i << " " << b;
        for (unsigned char* theObject : theObjects) clismall::Release(theObject);
    }
}

TEST(SmallObjectsTest, OnlyThePoolsOwnWhatTheyGave)
{
    void* theMalloced = std::calloc(1, 32);
    int theLocal = 0;
    EXPECT_FALSE(clismall::Owns(theMalloced));
    EXPECT_FALSE(clismall::Owns(&theLocal));
    EXPECT_FALSE(clismall::Owns(nullptr));
    std::free(theMalloced);
}

TEST(SmallObjectsTest, WhatIsGivenBackIsGivenAgainForItsSizeOnly)
{
    void* theFirst = clismall::TryAllocate(40);
    ASSERT_NE(theFirst, nullptr);
    clismall::Release(theFirst);
    void* theOther = clismall::TryAllocate(100);
    EXPECT_NE(theOther, theFirst);
    EXPECT_EQ(clismall::TryAllocate(33), theFirst);  // 33 to 48 bytes share a size
    clismall::Release(theFirst);
    clismall::Release(theOther);
}

TEST(SmallObjectsTest, OtherThreadsUseMallocAndGiveBackToThePoolsThread)
{
    // The first thread to allocate is the pools' thread: here the test's own.
    clismall::Release(clismall::TryAllocate(16));
    void* theElsewhere = reinterpret_cast<void*>(1);
    std::thread([&] { theElsewhere = clismall::TryAllocate(64); }).join();
    EXPECT_EQ(theElsewhere, nullptr);

    // Four threads give back at once what the pools' thread made; it gets all of
    // it back, each object once, before any untouched memory.
    constexpr int kThreads = 4;
    constexpr int kEach = 5000;
    std::vector<void*> theObjects;
    for (int i = 0; i < kThreads * kEach; ++i) theObjects.push_back(clismall::TryAllocate(72));
    const std::set<void*> theGiven(theObjects.begin(), theObjects.end());
    ASSERT_EQ(theGiven.size(), theObjects.size());
    std::vector<std::thread> theThreads;
    for (int t = 0; t < kThreads; ++t)
        theThreads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) clismall::Release(theObjects[static_cast<size_t>(t * kEach + i)]);
        });
    for (std::thread& theThread : theThreads) theThread.join();
    std::set<void*> theAgain;
    for (int i = 0; i < kThreads * kEach; ++i) theAgain.insert(clismall::TryAllocate(72));
    EXPECT_EQ(theAgain, theGiven);
    for (void* theObject : theAgain) clismall::Release(theObject);
}

}  // namespace
