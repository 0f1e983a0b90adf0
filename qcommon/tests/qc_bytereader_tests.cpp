// Little-endian values and the bounded reader: one table of reads each.
#include "qcommon/qc_bytereader.h"

#include <gtest/gtest.h>

#include <string>

TEST(ByteReader, ValuesAreLittleEndianAndNothingIsReadPastTheEnd)
{
    const uint8_t locBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    EXPECT_EQ(QC_GetLE16(locBytes), 0x0201u);
    EXPECT_EQ(QC_GetLE32(locBytes + 3), 0x07060504u);
    uint8_t locOut[5] = {0, 0, 0, 0, 0x5A};
    QC_PutLE32(locOut, 0xA1B2C3D4u);
    EXPECT_EQ(QC_GetLE32(locOut), 0xA1B2C3D4u);
    EXPECT_EQ(locOut[0], 0xD4);
    EXPECT_EQ(locOut[4], 0x5A);   // nothing written past the value

    // Each step: what it reads, whether it fits, the value, the position after.
    QC_ByteReader locReader(locBytes, sizeof(locBytes));
    uint32_t locWord = 99;
    EXPECT_TRUE(locReader.ReadLE32(&locWord));
    EXPECT_EQ(locWord, 0x04030201u);
    EXPECT_FALSE(locReader.ReadLE32(&locWord));   // 3 left
    EXPECT_EQ(locWord, 0u);
    EXPECT_EQ(locReader.Left(), 3u);
    EXPECT_FALSE(locReader.SeekTo(8));
    EXPECT_TRUE(locReader.SeekTo(5));
    EXPECT_EQ(locReader.Take(3), nullptr);
    EXPECT_FALSE(locReader.Skip(3));
    EXPECT_EQ(locReader.Take(2), locBytes + 5);
    uint8_t locCopy[8];
    EXPECT_TRUE(locReader.SeekTo(0));
    EXPECT_FALSE(locReader.ReadBytes(locCopy, 8));
    EXPECT_TRUE(locReader.ReadBytes(locCopy, 7));
    EXPECT_EQ(memcmp(locCopy, locBytes, 7), 0);
    EXPECT_EQ(QC_ByteReader(nullptr, 5).Left(), 0u);
}
