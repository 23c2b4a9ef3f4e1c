#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <Inventory/model/DaughterCardSeepromDir.h>
#include <Inventory/model/DaughterDomain.h>
#include <Inventory/model/MainPowerDomain.h>
#include <Inventory/model/PreMainPowerDomain.h>
#include <Inventory/model/StandbyDomain.h>

namespace {

using Inventory::DaughterDomain;
using Inventory::StandbyDomain;

// Attaches a reactor to an entity in the framework's order. A weak reactor
// does not keep the entity alive.
template <class R, class E>
void attach(R& reactor, E const& entity, bool weak = false) {
   reactor.isRegisteredNotifieeIs(true);
   reactor.notifierIs(Zef::Ptr<Zef::PtrInterface const>(&entity));
   if (weak) reactor.isWeakReferenceIs(true);
}

// Records what a standby domain announces, directory handlers included.
struct StandbyLog : StandbyDomain::NotifieeConst {
   int gpio = 0;
   std::vector<std::string> subdirs;
   std::vector<Zef::AttributeId> failures;
   bool throwOnGpio = false;
   void onGpio() override {
      ++gpio;
      if (throwOnGpio) throw std::runtime_error("reactor failure");
   }
   void onSubdir(Zef::Name name) override { subdirs.push_back(name.stdString()); }
   void onNotificationException(Zef::AttributeId id) override { failures.push_back(id); }
};

// A reactor of the plain directory kind: it stands in the same list.
struct DirLog : Zef::Dir::NotifieeConst {
   std::vector<std::string> subdirs;
   std::vector<Zef::AttributeId> failures;
   void onSubdir(Zef::Name name) override { subdirs.push_back(name.stdString()); }
   void onNotificationException(Zef::AttributeId id) override { failures.push_back(id); }
};

struct DaughterLog : DaughterDomain::NotifieeConst {
   int seepromDir = 0;
   void onDaughterCardSeepromDir() override { ++seepromDir; }
};

TEST(StandbyDomain, FirstGpioIsAttachedCountedAndAnnouncedOnce) {
   auto domain = Zef::create<StandbyDomain>("standby");
   auto log = Zef::create<StandbyLog>();
   attach(*log, *domain);

   auto gpio = domain->gpioIs("gpio0", 0x20);
   EXPECT_EQ(domain->gpio(), gpio);
   EXPECT_EQ(gpio->parent().ptr(), domain.ptr());
   EXPECT_EQ(gpio->parentAttrId(), 386);
   EXPECT_EQ(gpio->deviceId(), Hardware::SmbusDeviceId(0x20));
   EXPECT_EQ(domain->changeCount(), 1u);
   EXPECT_EQ(log->gpio, 1);
}

// A held GPIO is kept only when both its name and its device id match; either
// difference replaces it. The held GPIO's device id is read in every case.
TEST(StandbyDomain, GpioIsKeepsOnlyAGpioOfTheSameNameAndDeviceId) {
   struct Case {
      char const* name;
      std::uint8_t deviceId;
      bool replaced;
   };
   for (Case const c : {Case{"gpio0", 0x20, false}, Case{"gpio0", 0x21, true}, Case{"gpio1", 0x20, true}}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.deviceId));
      auto domain = Zef::create<StandbyDomain>("standby");
      auto log = Zef::create<StandbyLog>();
      attach(*log, *domain);
      Zef::Ptr<Inventory::Gpio> first = domain->gpioIs("gpio0", 0x20);
      std::uint32_t const firstAccesses = first->accessCount();

      auto result = domain->gpioIs(c.name, c.deviceId);

      EXPECT_EQ(first->accessCount(), firstAccesses + 1);
      EXPECT_EQ(domain->gpio(), result);
      if (c.replaced) {
         EXPECT_NE(result, first);
         EXPECT_EQ(first->parent(), nullptr);
         EXPECT_EQ(result->parent().ptr(), domain.ptr());
         EXPECT_EQ(result->name(), c.name);
         EXPECT_EQ(result->deviceId(), Hardware::SmbusDeviceId(c.deviceId));
         EXPECT_EQ(domain->changeCount(), 3u);
         EXPECT_EQ(log->gpio, 2);
      } else {
         EXPECT_EQ(result, first);
         EXPECT_EQ(first->parent().ptr(), domain.ptr());
         EXPECT_EQ(domain->changeCount(), 2u);
         EXPECT_EQ(log->gpio, 1);
      }
   }
}

TEST(StandbyDomain, GpioDelDetachesCountsAndAnnouncesOnlyAHeldGpio) {
   auto domain = Zef::create<StandbyDomain>("standby");
   auto log = Zef::create<StandbyLog>();
   attach(*log, *domain);
   EXPECT_EQ(domain->gpioDel(), nullptr);
   EXPECT_EQ(domain->changeCount(), 0u);
   EXPECT_EQ(log->gpio, 0);

   auto gpio = domain->gpioIs("gpio0", 0x20);
   auto removed = domain->gpioDel();
   EXPECT_EQ(removed, gpio);
   EXPECT_EQ(domain->gpio(), nullptr);
   EXPECT_EQ(gpio->parent(), nullptr);
   EXPECT_EQ(domain->changeCount(), 2u);
   EXPECT_EQ(log->gpio, 2);
}

// Domain reactors and plain directory reactors share the directory's list:
// both hear the directory's announcements, only the domain's hear gpio, and a
// plain reactor passed over does not stop the walk.
TEST(StandbyDomain, ReactorsShareTheDirectoryListAndHearWhatTheyDeclare) {
   auto domain = Zef::create<StandbyDomain>("standby");
   auto plain = Zef::create<DirLog>();
   auto own = Zef::create<StandbyLog>();
   attach(*plain, *domain);
   attach(*own, *domain);
   EXPECT_EQ(own->notifier().ptr(), domain.ptr());

   domain->subdirIs("sub");
   domain->gpioIs("gpio0", 0x20);

   EXPECT_EQ(plain->subdirs, std::vector<std::string>{"sub"});
   EXPECT_EQ(own->subdirs, std::vector<std::string>{"sub"});
   EXPECT_EQ(own->gpio, 1);
   EXPECT_TRUE(plain->failures.empty());
}

TEST(StandbyDomain, ThrowingGpioHandlerGetsAttributeIdAndLaterReactorsStillHear) {
   auto domain = Zef::create<StandbyDomain>("standby");
   auto failing = Zef::create<StandbyLog>();
   auto later = Zef::create<StandbyLog>();
   failing->throwOnGpio = true;
   attach(*failing, *domain);
   attach(*later, *domain);

   auto gpio = domain->gpioIs("gpio0", 0x20);
   EXPECT_EQ(domain->gpio(), gpio);
   EXPECT_EQ(failing->failures, std::vector<Zef::AttributeId>{386});
   EXPECT_EQ(later->gpio, 1);
   EXPECT_TRUE(later->failures.empty());
}

TEST(StandbyDomain, DestructionAnnouncesAndDetachesTheGpio) {
   auto domain = Zef::create<StandbyDomain>("standby");
   auto log = Zef::create<StandbyLog>();
   attach(*log, *domain, /*weak=*/true);
   Zef::Ptr<Inventory::Gpio> gpio = domain->gpioIs("gpio0", 0x20);
   domain->subdirIs("sub");
   ASSERT_EQ(log->gpio, 1);

   domain = nullptr;
   EXPECT_EQ(log->gpio, 2);
   EXPECT_EQ(log->subdirs, (std::vector<std::string>{"sub", "sub"}));
   EXPECT_EQ(gpio->parent(), nullptr);
   EXPECT_EQ(log->notifier(), nullptr);
}

// The SEEPROM directory is kept by name alone; replace, delete and destruction
// detach it with one announcement each.
TEST(DaughterDomain, SeepromDirIsKeptByNameReplacedAndDetached) {
   auto domain = Zef::create<DaughterDomain>("daughter");
   auto log = Zef::create<DaughterLog>();
   attach(*log, *domain, /*weak=*/true);

   auto first = domain->daughterCardSeepromDirIs("seeproms");
   EXPECT_EQ(first->parent().ptr(), domain.ptr());
   EXPECT_EQ(first->parentAttrId(), 386);
   EXPECT_EQ(domain->daughterCardSeepromDirIs("seeproms"), first);
   EXPECT_EQ(domain->changeCount(), 2u);
   EXPECT_EQ(log->seepromDir, 1);

   auto second = domain->daughterCardSeepromDirIs("other");
   EXPECT_NE(second, first);
   EXPECT_EQ(first->parent(), nullptr);
   EXPECT_EQ(domain->daughterCardSeepromDir(), second);
   EXPECT_EQ(domain->changeCount(), 4u);
   EXPECT_EQ(log->seepromDir, 2);

   EXPECT_EQ(domain->daughterCardSeepromDirDel(), second);
   EXPECT_EQ(second->parent(), nullptr);
   EXPECT_EQ(domain->daughterCardSeepromDirDel(), nullptr);
   EXPECT_EQ(domain->changeCount(), 5u);
   EXPECT_EQ(log->seepromDir, 3);

   auto third = domain->daughterCardSeepromDirIs("last");
   domain = nullptr;
   EXPECT_EQ(log->seepromDir, 5);
   EXPECT_EQ(third->parent(), nullptr);
}

// The two domains without attributes of their own are directories: they keep
// the directory they were made for and their reactors hear the directory.
template <class D>
void expectPlainDirectoryDomain() {
   auto root = Zef::create<Zef::Dir>("root");
   auto domain = Zef::create<D>("domain", root.ptr());
   EXPECT_EQ(domain->globalDir().ptr(), root.ptr());
   EXPECT_EQ(domain->name(), "domain");

   struct Log : D::NotifieeConst {
      std::vector<std::string> subdirs;
      void onSubdir(Zef::Name name) override { subdirs.push_back(name.stdString()); }
   };
   auto log = Zef::create<Log>();
   attach(*log, *domain);
   domain->subdirIs("sub");
   EXPECT_EQ(log->subdirs, std::vector<std::string>{"sub"});
   EXPECT_EQ(log->notifier().ptr(), domain.ptr());
}

TEST(PowerDomain, PreMainAndMainDomainsArePlainDirectories) {
   {
      SCOPED_TRACE("PreMainPowerDomain");
      expectPlainDirectoryDomain<Inventory::PreMainPowerDomain>();
   }
   {
      SCOPED_TRACE("MainPowerDomain");
      expectPlainDirectoryDomain<Inventory::MainPowerDomain>();
   }
}

}  // namespace
