// A player's pad mappings are read into a table by GUID, keeping this platform's lines.
#include <gtest/gtest.h>

#include <string>

#include "host/padmappings.h"

TEST(PadMappings, LinesByGuidForThisPlatform) {
    const std::string a = "03000000de280000ff11000001000000", b = "030000005e0400008e02000010010000";
    NxPadMappings mappings;
    mappings.Read("# a comment\n\n" + a + ",First,a:b0,platform:Linux,\r\n" +  //
                  a + ",Windows only,a:b1,platform:Windows,\n" +               // another platform: left out
                  b + ",Pad B,a:b0,b:b1,\n" +                                  // no platform: every one
                  "0300000this-is-no-guid0000000000,Broken,a:b0,\n" +          //
                  "03000000de280000ff1100000100000,Short,a:b0,\n" +            // 31 digits
                  "03000000de280000ff11000001000000\n" +                       // a GUID alone
                  b + ",Pad B again,a:b2,platform:Linux,");                    // the later line wins
    EXPECT_EQ(mappings.Size(), 2u);
    ASSERT_NE(mappings.Find(a), nullptr);
    EXPECT_EQ(*mappings.Find(a), a + ",First,a:b0,platform:Linux,");
    ASSERT_NE(mappings.Find("030000005E0400008E02000010010000"), nullptr) << "any case";
    EXPECT_EQ(*mappings.Find(b), b + ",Pad B again,a:b2,platform:Linux,");
    EXPECT_EQ(mappings.Find("00000000000000000000000000000000"), nullptr);

    NxPadMappings binary;
    binary.Read(std::string(a + ",First,a:b0,\n\0", a.size() + 13));
    EXPECT_EQ(binary.Size(), 0u) << "text with a zero byte is no mapping file";
}
