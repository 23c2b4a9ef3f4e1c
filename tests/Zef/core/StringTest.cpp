#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include <Zef/core/String.h>

namespace {

TEST(String, EmptyStringsShareOneText) {
   Zef::String8 a(static_cast<char const*>(nullptr));
   Zef::String8 b("");
   Zef::Name c;
   EXPECT_EQ(a.textData(), b.textData());
   EXPECT_EQ(a.textData(), c.textData());
   EXPECT_TRUE(a == nullptr);
}

// Threads share the empty text whatever else they share: making, copying and
// dropping empty strings never writes to it.
TEST(String, TheEmptyTextIsNeverWritten) {
   Zef::StringData const* empty = Zef::String8().textData();
   std::uint32_t const before = empty->references();
   {
      std::vector<Zef::String8> copies(10);
      Zef::Name name(copies[3]);
      copies.emplace_back(std::string_view());
      EXPECT_EQ(empty->references(), before);
   }
   EXPECT_EQ(empty->references(), before);
   EXPECT_TRUE(empty->lasting());
   // Its hash is there from the start: the raw hash of no bytes.
   EXPECT_EQ(Zef::String8().hash(), 2166136261u);
}

TEST(String, CopiesShareTextAndReleaseIt) {
   Zef::String8 a("hello");
   auto const* data = a.textData();
   EXPECT_EQ(data->references(), 1u);
   {
      Zef::String8 b = a;
      EXPECT_EQ(b.textData(), data);
      EXPECT_EQ(data->references(), 2u);
   }
   EXPECT_EQ(data->references(), 1u);
}

TEST(String, JoiningAndComparing) {
   Zef::String8 t("bc");
   EXPECT_TRUE("a" + t == "abc");
   EXPECT_TRUE(t + "d" == "bcd");
   EXPECT_FALSE(t == "b");
   EXPECT_EQ(Zef::String8("x").hash(), Zef::String8("x").hash());
}

TEST(String, IteratorRestAndEnd) {
   Zef::String8 s("hello");
   Zef::String8::IteratorConst it(s);
   EXPECT_TRUE(it.rest() == "hello");
   it.positionIs(5);
   EXPECT_TRUE(it.eot());
   EXPECT_TRUE(it.rest().empty());
   it.positionIs(-1);
   EXPECT_FALSE(it.eot());
}

}  // namespace
