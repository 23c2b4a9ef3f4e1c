#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Zef/attrlog/Wire.h>

namespace {

using Zef::NboAttrLog::ProtocolException;
using Zef::NboAttrLog::Reader;
using Zef::NboAttrLog::Writer;

// Every width goes out most significant byte first and comes back the same.
TEST(Wire, IntegersTravelInNetworkByteOrder) {
   std::vector<char> out;
   Writer w(out);
   w.u8(0x81);
   w.u16(0x0102);
   w.u32(0x03040506u);
   w.i32(-2);
   w.u64(0x0708090a0b0c0d0eull);
   w.i64(-3);
   w.text("ab");
   std::string const expected(
       "\x81"
       "\x01\x02"
       "\x03\x04\x05\x06"
       "\xff\xff\xff\xfe"
       "\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"
       "\xff\xff\xff\xff\xff\xff\xff\xfd"
       "\x00\x00\x00\x02"
       "ab",
       33);
   EXPECT_EQ(std::string(out.begin(), out.end()), expected);

   Reader r(out.data(), out.size());
   EXPECT_EQ(r.u8(), 0x81);
   EXPECT_EQ(r.u16(), 0x0102);
   EXPECT_EQ(r.u32(), 0x03040506u);
   EXPECT_EQ(r.i32(), -2);
   EXPECT_EQ(r.u64(), 0x0708090a0b0c0d0eull);
   EXPECT_EQ(r.i64(), -3);
   EXPECT_EQ(r.text(2), "ab");
   EXPECT_TRUE(r.done());
}

// A word that the frame does not hold whole is refused, whatever its width,
// and nothing is read from beyond the frame.
TEST(Wire, AWordCutByTheFrameEndIsRefused) {
   char const bytes[] = {1, 2, 3, 4, 5, 6, 7};
   EXPECT_THROW(Reader(bytes, 1).u16(), ProtocolException);
   EXPECT_THROW(Reader(bytes, 3).u32(), ProtocolException);
   EXPECT_THROW(Reader(bytes, 7).u64(), ProtocolException);
   Reader r(bytes, 6);
   EXPECT_EQ(r.u32(), 0x01020304u);
   EXPECT_THROW(r.u32(), ProtocolException);
}

}  // namespace
