// What a link refuses to send, what it keeps for a peer that reads nothing,
// how much one pump does, and what a copy holds once the originals are gone.

#include "Populated.h"

#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <functional>
#include <memory>

#include <Inventory/model/StandbyDomain.h>
#include <Zef/attrlog/Link.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace MirrorTest;
using namespace Inventory;
namespace log = Zef::NboAttrLog;

Zef::Name longName(std::size_t n) { return Zef::Name(std::string_view(longText(n, 'N'))); }

// Every name or key longer than the protocol allows is refused by the
// sender, wherever it would be written.
TEST(Bounds, TheSenderRefusesNamesLongerThanTheProtocolAllows) {
   struct Case {
      char const* name;
      std::function<void(ModularSystem&)> before;  // made before the first copy
      std::function<void(ModularSystem&)> after;   // made once synced
   };
   std::size_t const tooLong = log::maxKey + 1;
   std::vector<Case> const cases = {
       {"a chassis", nullptr, [&](ModularSystem& s) { s.chassisIs(longName(tooLong)); }},
       {"a cardplane", nullptr,
        [&](ModularSystem& s) { s.chassisIs(Zef::Name("c"))->cardplaneIs(longName(tooLong)); }},
       {"a daughter card in a first copy",
        [&](ModularSystem& s) { s.cardIs(1)->daughterCardIs(longName(tooLong)); }, nullptr},
       {"a port role in a first copy",
        [&](ModularSystem& s) { s.portRoleIs(Zef::String8(longName(tooLong)), text("v")); }, nullptr},
   };
   for (Case const& c : cases) {
      auto root = modularSystemFactory(Zef::Name("sys"));
      if (c.before) c.before(*root);
      Session owner(Session::Side::owner), copy(Session::Side::copy);
      owner.publish(root, log::Access::readOnly);
      copy.mount();
      if (c.after) {
         exchange(owner, copy);
         c.after(*root);
      }
      EXPECT_THROW(exchange(owner, copy), log::ProtocolException) << c.name;
      EXPECT_EQ(owner.error(), "a key longer than the protocol allows") << c.name;
      EXPECT_EQ(copy.error(), "") << c.name;
   }
   // A root whose name is too long is refused as it is published.
   Session owner(Session::Side::owner);
   EXPECT_THROW(owner.publish(modularSystemFactory(longName(tooLong)), log::Access::readOnly),
                log::ProtocolException);
   // The longest allowed name travels.
   Pair p(modularSystemFactory(Zef::Name("sys")));
   p.sync();
   p.root->chassisIs(longName(log::maxKey));
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

// Keys that come and go while the peer reads nothing owe it nothing: what
// the sender keeps, and what the peer then receives, stay bounded by the tree.
TEST(Bounds, KeysThatComeAndGoBehindAStalledPeerOweItNothing) {
   Pair p(modularSystemFactory(Zef::Name("sys")));
   p.root->portRoleIs(text("kept"), text("v"));
   p.sync();
   for (int i = 0; i < 200000; ++i) {
      Zef::String8 const key(std::string_view("port" + std::to_string(i)));
      p.root->portRoleIs(key, text("v"));
      p.root->portRoleDel(key);
      p.owner.flow();  // the peer reads nothing
   }
   std::size_t moved = 0;
   for (int step = 0; step < 1000 && (p.owner.wantsWrite() || p.owner.pendingSize()); ++step) {
      p.owner.flow();
      std::size_t const n = p.owner.pendingSize();
      p.copy.received(p.owner.pending(), n);
      p.owner.consumed(n);
      moved += n;
   }
   EXPECT_LT(moved, 2 * log::defaultSoftLimit);
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
}

// A writable peer that announces orphans which nothing names ends the link
// once there are more than the stated maximum.
TEST(Bounds, UnnamedOrphansFromThePeerAreBounded) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, log::Access::readWrite);
   copy.mount();
   exchange(owner, copy);
   std::vector<char> bytes;
   for (std::size_t i = 0; i <= log::maxUnnamedOrphans; ++i) {
      auto const id = static_cast<log::EntityId>(3 + 4 * (i + 100));
      std::vector<char> const f = frame(log::Kind::orphan, [&](log::Writer& w) {
         w.u64(id), w.text("Inventory::ModularSystem"), w.text("orphan" + std::to_string(i));
      });
      bytes.insert(bytes.end(), f.begin(), f.end());
   }
   EXPECT_THROW(owner.received(bytes.data(), bytes.size()), log::ProtocolException);
   EXPECT_EQ(owner.error(), "more unnamed orphans than the protocol allows");
   EXPECT_EQ(owner.adapters(), 0u);
}

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
   return __sanitizer_get_current_allocated_bytes();
#else
   return mallinfo2().uordblks;
#endif
}

// Orphans that the peer announces and reports dead at once cost nothing that
// stays, however long the peer waits to say that its entities have arrived.
TEST(Bounds, OrphansThatComeAndGoCostNothing) {
   auto root = modularSystemFactory(Zef::Name("sys"));
   Session owner(Session::Side::owner), copy(Session::Side::copy);
   owner.publish(root, log::Access::readWrite);
   copy.mount();
   exchange(owner, copy);
   auto pairs = [](std::size_t from, std::size_t n) {
      std::vector<char> bytes;
      for (std::size_t i = from; i < from + n; ++i) {
         auto const id = static_cast<log::EntityId>(3 + 4 * (i + 100));
         auto const orphan = frame(log::Kind::orphan, [&](log::Writer& w) {
            w.u64(id), w.text("Inventory::ModularSystem"), w.text("o");
         });
         auto const death = frame(log::Kind::death, [&](log::Writer& w) { w.u64(id); });
         bytes.insert(bytes.end(), orphan.begin(), orphan.end());
         bytes.insert(bytes.end(), death.begin(), death.end());
      }
      return bytes;
   };
   // Delivered as a socket would, a read at a time.
   auto deliver = [&](std::vector<char> const& bytes) {
      for (std::size_t at = 0; at < bytes.size(); at += 65536)
         owner.received(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
   };
   std::vector<char> const warm = pairs(0, 10000), more = pairs(10000, 100000);
   deliver(warm);
   std::size_t const before = heapInUse();
   deliver(more);
   std::size_t const after = heapInUse();
   EXPECT_LT(after > before ? after - before : 0, std::size_t{1} << 20);
   EXPECT_FALSE(owner.closed());
}

// One pump reads a bounded number of bytes, however fast the peer writes;
// what is left keeps the socket readable, and later pumps take it.
TEST(Bounds, OnePumpReadsABoundedAmount) {
   int fds[2];
   ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
   int const big = 8 << 20;
   ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
   ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
   auto root = modularSystemFactory(Zef::Name("sys"));
   log::Link owner(fds[0]), copy(fds[1]);
   owner.softLimitIs(8 << 20);
   owner.publish(root, log::Access::readOnly);
   copy.mount();
   for (int i = 0; i < 20; ++i) owner.pump(), copy.pump();
   ASSERT_TRUE(copy.synced());
   for (int i = 0; i < 1000; ++i) {
      root->portRoleIs(Zef::String8(std::string_view("port" + std::to_string(i))), text(longText(3000)));
   }
   for (int i = 0; i < 20; ++i) owner.pump();
   int waiting = 0;
   ASSERT_EQ(::ioctl(fds[1], FIONREAD, &waiting), 0);
   ASSERT_GT(static_cast<std::size_t>(waiting), log::pumpReadLimit + 65536);
   copy.pump();
   int left = 0;
   ASSERT_EQ(::ioctl(fds[1], FIONREAD, &left), 0);
   EXPECT_GE(static_cast<std::size_t>(waiting - left), log::pumpReadLimit / 2);
   EXPECT_LE(static_cast<std::size_t>(waiting - left), log::pumpReadLimit + 65536);
   for (int i = 0; i < 100 && left > 0; ++i) {
      copy.pump();
      ASSERT_EQ(::ioctl(fds[1], FIONREAD, &left), 0);
   }
   EXPECT_EQ(describe(*root), describe(*Zef::dynamicPtrCast<ModularSystem>(copy.root())));
}

// The owner clears a cycle of peers and then replaces the cardplane while its
// output is full: the copy's old connectors, whose originals died, hold
// nothing alive and go.
TEST(Bounds, ACopyWhoseOriginalDiedHoldsNothingAlive) {
   Pair p(modularSystemFactory(Zef::Name("sys")));
   Zef::Ptr<Cardplane> plane = p.root->chassisIs(Zef::Name("c"))->cardplaneIs(Zef::Name("p0"));
   Zef::Ptr<PairedPlaneConnector> a = plane->pairedConnectorIs(PlaneConnectorId(1, 1));
   Zef::Ptr<PairedPlaneConnector> b = plane->pairedConnectorIs(PlaneConnectorId(2, 1));
   a->peerIs(b);
   b->peerIs(a);
   p.owner.softLimitIs(log::bufferBlock);
   p.sync();
   Zef::Ptr<Cardplane> copyPlane = p.mirrored()->chassis()->cardplane();
   Watch oldA(copyPlane->pairedConnector(PlaneConnectorId(1, 1)).ptr());
   Watch oldB(copyPlane->pairedConnector(PlaneConnectorId(2, 1)).ptr());
   copyPlane = nullptr;
   p.root->cardIs(1)->descriptionIs(text(longText(200000)));  // fills the output
   p.owner.flow();
   a->peerIs(nullptr);
   b->peerIs(nullptr);
   a = b = nullptr;
   plane = nullptr;
   p.root->chassis()->cardplaneIs(Zef::Name("p1"));
   p.sync();
   EXPECT_EQ(describe(*p.root), describe(*p.mirrored()));
   EXPECT_FALSE(oldA.alive()) << "the copy of a connector whose original died is still alive";
   EXPECT_FALSE(oldB.alive());
}

}  // namespace
