/*
 * Measures the test process itself twice, around a 32 MiB allocation, and compares the two
 * readings by kind.
 */
#include "core/ProcessMemory.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

using namespace quillmot;

// The kinds add up to the total the benchmarks compare, and touching memory shows as anonymous.
TEST(ProcessMemoryTest, TheKindsOfResidentMemoryAddUpAndGrowWhereTheMemoryIs)
{
    const qint64 self = QCoreApplication::applicationPid();
    const std::optional<ProcessMemory::Resident> before = ProcessMemory::resident(self);
    ASSERT_TRUE(before);
    EXPECT_GT(before->totalMiB, 0);
    EXPECT_NEAR(before->anonymousMiB + before->filesMiB + before->sharedMemoryMiB, before->totalMiB, 0.1);
    // This is a separate, later reading, so it gets 1 MiB of slack where the sum above gets 0.1.
    EXPECT_NEAR(*ProcessMemory::residentMiB(self), before->totalMiB, 1);

    // Writing a nonzero byte everywhere makes the pages resident; 32 MiB leaves 2 to spare over
    // the 30 expected below.
    std::vector<char> touched(size_t(32) << 20, char(1));
    const std::optional<ProcessMemory::Resident> after = ProcessMemory::resident(self);
    ASSERT_TRUE(after);
    EXPECT_GT(after->anonymousMiB - before->anonymousMiB, 30) << touched[touched.size() / 2];
    EXPECT_LT(std::abs(after->filesMiB - before->filesMiB), 8);

    EXPECT_FALSE(ProcessMemory::resident(-1));
}
