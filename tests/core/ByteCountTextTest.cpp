// A byte count as a file's size is shown to the user.
#include "core/ByteCountText.h"

#include <gtest/gtest.h>

using namespace quillmot;

TEST(ByteCountTextTest, DecimalUnitsWithTheirOwnPrecisionAndNoTrailingZeros)
{
    // Rounding comes before the choice of unit: 999'499 stays at 999 KB, while 999'999 would round
    // to 1000 KB and so becomes 1 MB. KB shows no decimals, MB one, GB two, and 1.50 GB drops its
    // zero.
    const std::pair<qint64, const char *> cases[] = {
        { 0, "Zero KB" },
        { 1, "1 byte" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1499, "1 KB" },
        { 182'345, "182 KB" },
        { 999'499, "999 KB" },
        { 999'999, "1 MB" }, // never "1000 KB"
        { 2'000'000, "2 MB" },
        { 10'485'760, "10.5 MB" },
        { 10'485'761, "10.5 MB" },
        { 1'234'567'890, "1.23 GB" },
        { 1'500'000'000, "1.5 GB" },
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(fileByteCountText(bytes), QString::fromLatin1(text)) << bytes;
}
