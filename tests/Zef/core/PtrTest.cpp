#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

#include <Zef/core/Exception.h>
#include <Zef/core/Ptr.h>

namespace {

struct Counted : Zef::PtrInterface {
   explicit Counted(int* deaths) : deaths_(deaths) {}
   ~Counted() override { ++*deaths_; }
   int* deaths_;
};

// Takes a reference to itself while it is being built and drops it again.
struct SelfReferencing : Zef::PtrInterface {
   explicit SelfReferencing(int* deaths) : deaths_(deaths) { Zef::Ptr<SelfReferencing> self(this); }
   ~SelfReferencing() override { ++*deaths_; }
   int* deaths_;
};

// Keeps itself alive once, from its zero-reference hook.
struct Reviving : Zef::PtrInterface {
   explicit Reviving(Zef::Ptr<Reviving>* keeper, int* deaths) : keeper_(keeper), deaths_(deaths) {}
   void zeroReferencesIs(bool) override {
      if (!revived_) {
         revived_ = true;
         *keeper_ = this;
      }
   }
   ~Reviving() override { ++*deaths_; }
   Zef::Ptr<Reviving>* keeper_;
   int* deaths_;
   bool revived_ = false;
};

TEST(Ptr, AssignmentReferencesTheNewTargetBeforeDroppingTheOld) {
   int deaths = 0;
   Zef::Ptr<Counted> a = Zef::create<Counted>(&deaths);
   Zef::Ptr<Counted> b = a;
   EXPECT_EQ(a->references(), 2u);
   b = a;  // the same pointer: no count changes
   EXPECT_EQ(a->references(), 2u);
   b = nullptr;
   EXPECT_EQ(a->references(), 1u);
   a = Zef::create<Counted>(&deaths);
   EXPECT_EQ(deaths, 1);
   a = nullptr;
   EXPECT_EQ(deaths, 2);
}

TEST(Ptr, TemporaryReferenceDuringConstructionDoesNotRelease) {
   int deaths = 0;
   auto p = Zef::create<SelfReferencing>(&deaths);
   EXPECT_EQ(deaths, 0);
   EXPECT_EQ(p->references(), 1u);
   p = nullptr;
   EXPECT_EQ(deaths, 1);
}

// A base listed before the counted one, which makes a counted object of its
// own with new.
struct MakesACountedObject {
   explicit MakesACountedObject(int* deaths) : made(new Counted(deaths)) {}
   Zef::Ptr<Counted> made;
};

// Built after that base, it takes a reference to itself, as create allows, and
// may then fail. It keeps its blocks in its own allocation functions, which
// count what they hand out and take back.
struct BuiltAfterAnother : MakesACountedObject, Zef::PtrInterface {
   BuiltAfterAnother(int* deaths, bool fails) : MakesACountedObject(deaths), deaths_(deaths) {
      Zef::Ptr<BuiltAfterAnother> self(this);
      if (fails) throw std::runtime_error("refused");
   }
   ~BuiltAfterAnother() override { ++*deaths_; }
   static void* operator new(std::size_t size) {
      ++blocksOut;
      return ::operator new(size);
   }
   static void operator delete(void* p, std::size_t size) noexcept {
      --blocksOut;
      ::operator delete(p, size);
   }
   static inline int blocksOut = 0;
   int* deaths_;
};

TEST(Ptr, CreatePinsOnlyTheObjectItMakes) {
   int deaths = 0;
   auto p = Zef::create<BuiltAfterAnother>(&deaths, false);
   EXPECT_EQ(deaths, 0);  // its reference to itself did not free it
   EXPECT_EQ(p->references(), 1u);
   EXPECT_EQ(p->countWord() & Zef::CountWord::pinned, 0u);
   EXPECT_EQ(p->made->countWord() & Zef::CountWord::pinned, 0u);
   EXPECT_EQ(BuiltAfterAnother::blocksOut, 1);
   p = nullptr;
   EXPECT_EQ(deaths, 2);  // both are freed
   EXPECT_EQ(BuiltAfterAnother::blocksOut, 0);
   // A constructor that fails gives its block back where it came from.
   EXPECT_THROW(Zef::create<BuiltAfterAnother>(&deaths, true), std::runtime_error);
   EXPECT_EQ(deaths, 3);  // the object its base made
   EXPECT_EQ(BuiltAfterAnother::blocksOut, 0);
}

TEST(Ptr, ZeroReferenceHookCanKeepTheObject) {
   int deaths = 0;
   Zef::Ptr<Reviving> keeper;
   Zef::create<Reviving>(&keeper, &deaths);
   EXPECT_EQ(deaths, 0);
   ASSERT_TRUE(keeper);
   keeper = nullptr;
   EXPECT_EQ(deaths, 1);
}

TEST(Ptr, ValidPtrRefusesNull) {
   try {
      Zef::ValidPtr<Counted> v{Zef::Ptr<Counted>()};
      FAIL();
   } catch (Zef::RangeException const& e) {
      EXPECT_STREQ(e.what(), "null ValidPtr");
      EXPECT_TRUE(e.ids().has(Zef::RangeException::id));
   }
}

TEST(Ptr, ReleaseMaskIgnoresNotificationAndKeepsPinned) {
   int deaths = 0;
   auto p = Zef::create<Counted>(&deaths);
   p->hasNotificationActiveIs(true);
   EXPECT_EQ(p->countWord(), Zef::CountWord::notificationActive | 1u);
   p = nullptr;  // bit 29 does not keep it alive
   EXPECT_EQ(deaths, 1);
}

// An ordinary object's count goes up to the lasting flag's bit and no
// further: the references below it are released as they were taken, so that
// the object goes with its last one, and the one that would reach the flag
// ends the process instead of making the object outlive its last reference.
TEST(PtrDeathTest, ACountIsKeptFromTheLastingFlag) {
   constexpr std::uint32_t most = Zef::CountWord::lasting - 1;
   int deaths = 0;
   auto p = Zef::create<Counted>(&deaths);
   for (std::uint32_t i = 1; i < most; ++i) p->referencesInc();
   EXPECT_EQ(p->references(), most);
   EXPECT_FALSE(p->lasting());
   EXPECT_DEATH(p->referencesInc(), "2\\^28 references");
   for (std::uint32_t i = 1; i < most; ++i) p->referencesDec();
   EXPECT_EQ(p->references(), 1u);
   p = nullptr;
   EXPECT_EQ(deaths, 1);
}

TEST(Exception, IdsAccumulate) {
   Zef::RangeException plain("x");
   EXPECT_TRUE(plain.ids().has(12));
   Zef::RangeException more("x", Zef::Exception::IdBitArray().add(3));
   EXPECT_TRUE(more.ids().has(3));
   EXPECT_TRUE(more.ids().has(12));
   Zef::AttrLogEntityException entity("Entity is the wrong type");
   EXPECT_TRUE(entity.ids().has(42));
   EXPECT_FALSE(entity.ids().has(12));
}

}  // namespace
