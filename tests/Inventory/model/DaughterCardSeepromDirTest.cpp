/*
 * Checks a directory of seeprom devices keyed by name: creation, lookup, deletion and destruction,
 * with their effect on the counters and on an attached reactor. The reactor records the announced
 * names and the ids of failed announcements, and SetUp attaches it before each test body runs.
 * Tests clear the recorded names after their preparation, so that what remains comes from the step
 * under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Inventory/model/DaughterCardSeepromDir.h>

namespace {

using Inventory::DaughterCardSeepromDir;

// The name is recorded before the optional throw, so a failing reactor still shows that it was
// called. The hook keeps the attribute id of each failure.
struct SeepromLog : DaughterCardSeepromDir::NotifieeConst {
   std::vector<std::string> seeproms;
   std::vector<Zef::AttributeId> failures;
   bool throwOnSeeprom = false;
   void onSeeprom(Zef::Name name) override {
      seeproms.push_back(name.stdString());
      if (throwOnSeeprom) throw std::runtime_error("reactor failure");
   }
   void onNotificationException(Zef::AttributeId id) override { failures.push_back(id); }
};

// Tests use this through the alias below, which gives the suite its name.
struct Fixture : ::testing::Test {
   Zef::Ptr<DaughterCardSeepromDir> dir = Zef::create<DaughterCardSeepromDir>("seeproms");
   Zef::Ptr<SeepromLog> log = Zef::create<SeepromLog>();
   // The log holds the directory weakly, so dropping `dir` destroys it.
   void SetUp() override {
      log->isRegisteredNotifieeIs(true);
      log->notifierIs(Zef::Ptr<Zef::PtrInterface const>(dir.ptr()));
      log->isWeakReferenceIs(true);
   }
};

using DaughterCardSeepromDirTest = Fixture;

TEST_F(DaughterCardSeepromDirTest, SeepromIsCreatesOnceAndKeepsANameWhateverItsDeviceId) {
   auto device = dir->seepromIs("eeprom0", 0x50);
   EXPECT_EQ(device->parent().ptr(), dir.ptr());
   EXPECT_EQ(device->parentAttrId(), 258);
   EXPECT_EQ(dir->changeCount(), 1u);
   EXPECT_EQ(log->seeproms, std::vector<std::string>{"eeprom0"});

   // The name alone is the key: the second device id, 0x51, is ignored and the device keeps 0x50.
   // Finding it again moves the change counter to 2 but is neither an access nor an announcement.
   auto again = dir->seepromIs("eeprom0", 0x51);
   EXPECT_EQ(again, device);
   EXPECT_EQ(std::as_const(*device).deviceId(), Hardware::SmbusDeviceId(0x50));
   EXPECT_EQ(dir->changeCount(), 2u);
   EXPECT_EQ(dir->accessCount(), 0u);
   EXPECT_EQ(log->seeproms.size(), 1u);
   EXPECT_EQ(dir->seeprom("eeprom0"), device);
}

TEST_F(DaughterCardSeepromDirTest, NewSeepromStoresAndAttachesWithoutCountingOrAnnouncing) {
   auto device = dir->newSeeprom("eeprom9", 0x57);
   ASSERT_TRUE(device);
   EXPECT_EQ(device->name(), "eeprom9");
   EXPECT_EQ(std::as_const(*device).deviceId(), Hardware::SmbusDeviceId(0x57));
   EXPECT_EQ(device->parent().ptr(), dir.ptr());
   EXPECT_EQ(device->parentAttrId(), 258);
   EXPECT_EQ(std::as_const(*dir).seeprom("eeprom9"), device);
   EXPECT_EQ(dir->changeCount(), 0u);
   EXPECT_TRUE(log->seeproms.empty());
   // The find-or-create finds it; the directory's deletion detaches it.
   EXPECT_EQ(dir->seepromIs("eeprom9", 0x50), device);
   EXPECT_TRUE(log->seeproms.empty());
   EXPECT_EQ(dir->seepromDel("eeprom9"), device);
   EXPECT_FALSE(device->parent());
}

TEST_F(DaughterCardSeepromDirTest, SeepromDelDetachesAPresentDeviceAndIgnoresAnAbsentOne) {
   EXPECT_EQ(dir->seepromDel("absent"), nullptr);
   EXPECT_EQ(dir->changeCount(), 0u);
   EXPECT_EQ(dir->accessCount(), 0u);

   auto device = dir->seepromIs("eeprom0", 0x50);
   // The creation counted 1 and the delete makes it 2. Both announce the same name, so the list
   // holds "eeprom0" twice.
   auto removed = dir->seepromDel("eeprom0");
   EXPECT_EQ(removed, device);
   EXPECT_EQ(device->parent(), nullptr);
   EXPECT_EQ(dir->changeCount(), 2u);
   EXPECT_EQ(log->seeproms, (std::vector<std::string>{"eeprom0", "eeprom0"}));

   EXPECT_EQ(dir->seeprom("eeprom0"), nullptr);
   // A lookup that finds nothing still counts as an access, but not as a change.
   EXPECT_EQ(dir->accessCount(), 1u);
   EXPECT_EQ(dir->changeCount(), 2u);
}

TEST_F(DaughterCardSeepromDirTest, SeepromDelAllAnnouncesEveryDeviceOnce) {
   std::vector<Zef::Ptr<Inventory::Smbus::Device>> devices;
   // The three devices share one device id, which is allowed because the directory tells them
   // apart by name. The vector keeps them alive for the parent check after the delete.
   for (char const* name : {"a", "b", "c"}) devices.push_back(dir->seepromIs(name, 0x50));
   log->seeproms.clear();

   dir->seepromDelAll();
   // Sorted because the order of announcements within the collection is not relied on.
   std::sort(log->seeproms.begin(), log->seeproms.end());
   EXPECT_EQ(log->seeproms, (std::vector<std::string>{"a", "b", "c"}));
   EXPECT_FALSE(dir->seepromIter());
   for (auto const& d : devices) EXPECT_EQ(d->parent(), nullptr);
}

TEST_F(DaughterCardSeepromDirTest, ThrowingHandlerGetsAttributeIdAndLaterReactorsStillHear) {
   log->throwOnSeeprom = true;
   auto later = Zef::create<SeepromLog>();
   later->isRegisteredNotifieeIs(true);
   later->notifierIs(Zef::Ptr<Zef::PtrInterface const>(dir.ptr()));

   dir->seepromIs("eeprom0", 0x50);
   // 258 is the same id that devices report as their parentAttrId.
   EXPECT_EQ(log->failures, std::vector<Zef::AttributeId>{258});
   EXPECT_EQ(later->seeproms, std::vector<std::string>{"eeprom0"});
   // The throwing handler does not undo the creation: the device stays stored.
   EXPECT_NE(dir->seeprom("eeprom0"), nullptr);
}

TEST_F(DaughterCardSeepromDirTest, DestructionAnnouncesAndDetachesEveryDevice) {
   // Holding both devices here lets them outlive the directory, so their cleared parents can be
   // checked.
   auto a = dir->seepromIs("a", 0x50);
   auto b = dir->seepromIs("b", 0x51);
   log->seeproms.clear();

   dir = nullptr;
   std::sort(log->seeproms.begin(), log->seeproms.end());
   EXPECT_EQ(log->seeproms, (std::vector<std::string>{"a", "b"}));
   EXPECT_EQ(a->parent(), nullptr);
   EXPECT_EQ(b->parent(), nullptr);
   // The reactor outlives the directory and must then answer a null notifier.
   EXPECT_EQ(log->notifier(), nullptr);
}

}  // namespace
