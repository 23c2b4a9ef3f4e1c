// Reactors that call back into the link that is applying a change to them,
// through real sockets, and failures that end a link once.

#include "Populated.h"

#include <sys/socket.h>

#include <functional>
#include <memory>

#include <Zef/attrlog/Link.h>

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

// An owner and a copy joined by a socket pair.
struct Sockets {
   std::unique_ptr<log::Link> owner, copy;
   Zef::Ptr<ModularSystem> root = modularSystemFactory(Zef::Name("sys"));
   Sockets() {
      int fds[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      owner = std::make_unique<log::Link>(fds[0]);
      copy = std::make_unique<log::Link>(fds[1]);
      owner->publish(root, log::Access::readOnly);
      copy->mount();
      pump();
   }
   ~Sockets() {
      owner.reset();
      copy.reset();
   }
   void pump() {
      for (int i = 0; i < 50; ++i) {
         owner->pump();
         if (copy) copy->pump();
      }
   }
   Zef::Ptr<ModularSystem> mirrored() const { return Zef::dynamicPtrCast<ModularSystem>(copy->root()); }
};

// Calls `act` from inside the copy's handler of the generation marker, and
// records what the handler saw.
struct InHandler final : ModularSystem::NotifieeConst {
   std::function<void()> act;
   std::vector<std::uint32_t> seen;
   std::string refused;
   void onGenerationIdMarker() override {
      seen.push_back(notifier()->generationIdMarker().value());
      if (!act) return;
      auto once = std::move(act);
      act = nullptr;
      try {
         once();
      } catch (std::exception const& e) {
         refused = e.what();
      }
   }
};

struct Case {
   char const* name;
   std::function<void(Sockets&)> act;
   bool stays;           // the link goes on after the handler
   char const* error;    // what a closed link says
   char const* refusal;  // what the handler's call raised
};

// Three changes reach the copy in one read; the handler acts on the first.
TEST(Handler, MayCloseOrDestroyItsLinkAndMayNotPumpIt) {
   std::vector<Case> const cases = {
       {"close", [](Sockets& s) { s.copy->close("closed by a handler"); }, false, "closed by a handler", ""},
       {"pump", [](Sockets& s) { s.copy->pump(); }, true, "", "entity reactor is already active"},
       {"destroy", [](Sockets& s) { s.copy.reset(); }, false, "", ""},
   };
   for (Case const& c : cases) {
      Sockets s;
      ASSERT_TRUE(s.copy->synced()) << c.name;
      auto handler = Zef::create<InHandler>();
      handler->isRegisteredNotifieeIs(true);
      handler->notifierIs(s.mirrored());
      handler->act = [&] { c.act(s); };
      for (std::uint32_t v : {1u, 2u, 3u}) s.root->generationIdMarkerIs(v);
      s.owner->pump();
      if (s.copy) s.copy->pump();
      if (c.stays) {
         s.pump();
         EXPECT_TRUE(s.copy->isOpen()) << c.name << ": " << s.copy->error();
         EXPECT_EQ(handler->seen, (std::vector<std::uint32_t>{1, 2, 3})) << c.name;
         EXPECT_EQ(s.mirrored()->generationIdMarker().value(), 3u) << c.name;
      } else {
         // Nothing after the frame being applied reaches the copy.
         EXPECT_EQ(handler->seen, (std::vector<std::uint32_t>{1})) << c.name;
         if (s.copy) {
            EXPECT_FALSE(s.copy->isOpen()) << c.name;
            EXPECT_EQ(s.copy->error(), c.error) << c.name;
            s.copy->pump();
            EXPECT_EQ(handler->seen.size(), 1u) << c.name;
         }
      }
      EXPECT_EQ(handler->refused, c.refusal) << c.name;
      handler->notifierIs(nullptr);
   }
}

// A failure ends the session once: the call that met it throws, error()
// keeps the first message, and the frames after it are never applied.
TEST(Handler, AFailureEndsTheSessionOnceAndKeepsTheFirstMessage) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, log::Access::readWrite);
   copy.mount();
   exchange(owner, copy);
   ASSERT_TRUE(copy.synced());
   root->generationIdMarkerIs(1);
   owner.flow();
   std::vector<char> bytes(owner.pending(), owner.pending() + owner.pendingSize());
   owner.consumed(owner.pendingSize());
   std::vector<char> const bad = frame(log::Kind::attribute, [](log::Writer& w) { w.u64(5), w.u32(10); });
   bytes.insert(bytes.end(), bad.begin(), bad.end());
   EXPECT_THROW(copy.received(bytes.data(), bytes.size()), log::ProtocolException);
   EXPECT_EQ(copy.error(), "message ends early");

   root->generationIdMarkerIs(2);
   owner.flow();
   std::vector<char> const later(owner.pending(), owner.pending() + owner.pendingSize());
   EXPECT_NO_THROW(copy.received(later.data(), later.size()));
   EXPECT_NO_THROW(copy.flow());
   EXPECT_EQ(Zef::dynamicPtrCast<ModularSystem>(copy.root())->generationIdMarker().value(), 1u);
   EXPECT_EQ(copy.error(), "message ends early");
   EXPECT_TRUE(copy.closed());
}

}  // namespace

namespace {

// A failure met in a reactor between pumps (here, a key too long to send)
// ends the link at once, and the peer hears of it.
TEST(Handler, AFailureBetweenPumpsEndsTheLinkAtOnce) {
   Sockets s;
   ASSERT_TRUE(s.copy->synced());
   s.root->portRoleIs(Zef::String8(std::string_view(longText(log::maxKey + 1))), text("v"));
   EXPECT_FALSE(s.owner->isOpen());
   EXPECT_EQ(s.owner->error(), "a key longer than the protocol allows");
   for (int i = 0; i < 20; ++i) s.copy->pump();
   EXPECT_FALSE(s.copy->isOpen());
   EXPECT_EQ(s.copy->error(), "the peer closed the link");
}

// An exception of a type that is not a standard exception ends the link too,
// and does not leave it pumping.
TEST(Handler, AnExceptionOfAnyTypeEndsTheLinkOnce) {
   Sockets s;
   struct Throws final : ModularSystem::NotifieeConst {
      void onGenerationIdMarker() override { throw 42; }
      void onNotificationException(Zef::AttributeId) override { throw; }
   };
   auto thrower = Zef::create<Throws>();
   thrower->isRegisteredNotifieeIs(true);
   thrower->notifierIs(s.mirrored());
   s.root->generationIdMarkerIs(1);
   s.pump();
   EXPECT_FALSE(s.copy->isOpen());
   EXPECT_EQ(s.copy->error(), "an exception of unknown type");
   EXPECT_NO_THROW(s.copy->pump());
   thrower->notifierIs(nullptr);
}

}  // namespace
