// The two ends of a link in separate processes, one of them killed: the end
// that lives on keeps running with a closed link, and a copy whose owner died
// stays readable and catches up with a restarted owner.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <Zef/attrlog/Link.h>
#include <Zef/attrlog/LinkSession.h>

#include "Inventory/attrlog/Populated.h"

namespace {

using namespace MirrorTest;
using Inventory::ModularSystem;
using Zef::NboAttrLog::Link;

// Pumps the link, waiting in poll, until `done` holds or the link closes;
// answers whether `done` holds.
template <class Done>
bool pumpUntil(Link& link, Done done, int extraFd = -1) {
   auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
   while (!done() && link.isOpen() && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0},
                       {extraFd, POLLIN, 0}};
      ::poll(fds, extraFd < 0 ? 1 : 2, 100);
      link.pump();
   }
   return done();
}

// Runs `body` in a child process, which ends with it.
template <class Body>
pid_t spawn(Body body) {
   pid_t const pid = ::fork();
   if (pid == 0) {
      body();
      ::_exit(0);
   }
   return pid;
}

// An owner in a child process: shares the tree on fd until it is killed.
pid_t spawnOwner(int fd, int otherFd, Zef::Ptr<ModularSystem> (*tree)()) {
   return spawn([=] {
      ::close(otherFd);
      Link link(fd);
      link.publish(tree(), Access::readOnly);
      pumpUntil(link, [] { return false; });
   });
}

void killAndReap(pid_t pid) {
   ASSERT_EQ(::kill(pid, SIGKILL), 0);
   int status = 0;
   ASSERT_EQ(::waitpid(pid, &status, 0), pid);
   EXPECT_TRUE(WIFSIGNALED(status));
}

struct SocketPair {
   int fds[2] = {-1, -1};
   SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
};

// A system whose first copy is far larger than a socket's buffers.
Zef::Ptr<ModularSystem> largeSystem() {
   auto s = populatedSystem();
   for (std::uint32_t id = 1; id <= 8; ++id) {
      s->card(id)->descriptionIs(text(longText(2u << 20, static_cast<char>('a' + id))));
   }
   return s;
}

// The tree a restarted owner shares: members gone, new and changed, and
// references that point elsewhere.
Zef::Ptr<ModularSystem> updatedSystem() {
   auto s = populatedSystem();
   auto chassis = s->chassis();
   s->cardDel(7);
   s->cardIs(12)->cardTypeIs(text("late"));
   s->card(2)->slotDescIs(chassis->cardSlot(5));
   s->card(3)->descriptionIs(text(longText(100000, 'u')));
   s->portRoleDel(text(""));
   chassis->cardSlotDel(8);
   chassis->component()->entityPtrIs(Zef::Name("first card"), s->card(2));
   auto plane = chassis->cardplane();
   plane->pairedConnector(Inventory::PlaneConnectorId(1, 1))
       ->peerIs(plane->pairedConnector(Inventory::PlaneConnectorId(5, 1)));
   return s;
}

TEST(Process, KilledPeerMidSyncLeavesTheOwnerRunningWithAClosedLink) {
   auto root = largeSystem();
   std::string const before = describe(*root);
   SocketPair socket;
   int ready[2];
   ASSERT_EQ(::pipe(ready), 0);
   pid_t const peer = spawn([&] {
      ::close(socket.fds[0]);
      ::close(ready[0]);
      Link copy(socket.fds[1]);
      copy.mount();
      // Takes the start of the first copy, says so, and waits to be killed.
      pumpUntil(copy, [&] { return copy.root() != nullptr; });
      char const c = 1;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
   });
   ::close(socket.fds[1]);
   ::close(ready[1]);

   Link owner(socket.fds[0]);
   owner.publish(root, Access::readOnly);
   bool peerReady = false;
   ASSERT_TRUE(pumpUntil(
       owner,
       [&] {
          pollfd p{ready[0], POLLIN, 0};
          return peerReady = peerReady || ::poll(&p, 1, 0) == 1;
       },
       ready[0]));
   ::close(ready[0]);
   ASSERT_FALSE(owner.synced()) << "the first copy went through before the peer was killed";
   killAndReap(peer);

   EXPECT_TRUE(pumpUntil(owner, [&] { return !owner.isOpen(); }));
   EXPECT_FALSE(owner.error().empty());
   EXPECT_EQ(Zef::NboAttrLog::LinkSession::of(owner)->adapters(), 0u);
   EXPECT_EQ(describe(*root), before);
   clearCycles(*root);
}

TEST(Process, KilledOwnerLeavesTheCopyReadableAndARestartedOwnerBringsItUpToDate) {
   Zef::Ptr<ModularSystem> copy;
   {
      SocketPair socket;
      pid_t const owner = spawnOwner(socket.fds[0], socket.fds[1], populatedSystem);
      ::close(socket.fds[0]);
      Link link(socket.fds[1]);
      link.mount();
      ASSERT_TRUE(pumpUntil(link, [&] { return link.synced(); }));
      copy = Zef::dynamicPtrCast<ModularSystem>(link.root());
      ASSERT_TRUE(copy);
      killAndReap(owner);
      EXPECT_TRUE(pumpUntil(link, [&] { return !link.isOpen(); }));
      EXPECT_FALSE(link.error().empty());
   }
   auto const original = populatedSystem();
   EXPECT_EQ(describe(*copy), describe(*original));

   SocketPair socket;
   pid_t const restarted = spawnOwner(socket.fds[0], socket.fds[1], updatedSystem);
   ::close(socket.fds[0]);
   Link again(socket.fds[1]);
   again.mount(copy);
   ASSERT_TRUE(pumpUntil(again, [&] { return again.synced(); }));
   EXPECT_EQ(again.root().ptr(), copy.ptr());
   auto const updated = updatedSystem();
   EXPECT_EQ(describe(*copy), describe(*updated));
   killAndReap(restarted);
   again.close("done");
   for (auto* s : {copy.ptr(), original.ptr(), updated.ptr()}) clearCycles(*s);
}

// Pumps for `ms` milliseconds whatever arrives.
void pumpFor(Link& link, int ms) {
   auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
   pumpUntil(link, [&] { return std::chrono::steady_clock::now() >= until; });
}

bool has(ModularSystem const& s, char const* role) {
   for (auto it = s.portRoleIter(); it; it.advance())
      if (it->key() == text(role)) return true;
   return false;
}

// An owner and a writable copy in two processes write the same text, scalar
// and member in rounds, neither waiting for the other: both end with one
// tree. Each end's last write says it is done; once the owner has heard the
// copy's, everything the copy wrote has arrived, and once the copy has heard
// the owner's, so has everything the owner wrote.
TEST(Process, AnOwnerAndAWritableCopyThatWriteAtOnceEndWithOneTree) {
   SocketPair socket;
   int result[2];
   ASSERT_EQ(::pipe(result), 0);
   auto write = [](ModularSystem& s, std::string const& who, int round) {
      std::string const v = who + std::to_string(round);
      s.card(1)->cardTypeIs(text(v));
      s.generationIdMarkerIs(Fru::GenerationId(static_cast<std::uint32_t>(round)));
      if (round % 3 == 0) {
         s.portRoleDel(text("Ethernet1"));
      } else {
         s.portRoleIs(text("Ethernet1"), text(v));
      }
   };
   pid_t const owner = spawn([&] {
      ::close(socket.fds[1]);
      ::close(result[0]);
      auto root = populatedSystem();
      Link link(socket.fds[0]);
      link.publish(root, Access::readWrite);
      pumpUntil(link, [&] { return link.synced(); });
      for (int round = 0; round < 200; ++round) {
         write(*root, "owner", round);
         link.pump();
         ::usleep(50);
      }
      pumpUntil(link, [&] { return has(*root, "copy done"); });
      root->portRoleIs(text("owner done"), text("yes"));
      std::string const tree = describe(*root) + (link.isOpen() ? "" : "closed: " + link.error());
      pumpUntil(link, [&] { return !link.wantsWrite(); });
      pumpFor(link, 200);
      if (::write(result[1], tree.data(), tree.size()) != static_cast<ssize_t>(tree.size())) ::_exit(1);
      ::close(result[1]);
      clearCycles(*root);
   });
   ::close(socket.fds[0]);
   ::close(result[1]);
   Link link(socket.fds[1]);
   link.mount();
   ASSERT_TRUE(pumpUntil(link, [&] { return link.synced(); }));
   auto copy = Zef::dynamicPtrCast<ModularSystem>(link.root());
   for (int round = 0; round < 200; ++round) {
      write(*copy, "copy", round);
      link.pump();
      ::usleep(50);
   }
   copy->portRoleIs(text("copy done"), text("yes"));
   EXPECT_TRUE(pumpUntil(link, [&] { return has(*copy, "owner done"); }));
   std::string atOwner;
   char buffer[4096];
   for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
      atOwner.append(buffer, std::size_t(n));
   ::close(result[0]);
   int status = 0;
   ASSERT_EQ(::waitpid(owner, &status, 0), owner);
   EXPECT_TRUE(link.isOpen()) << link.error();
   EXPECT_EQ(atOwner, describe(*copy));
   link.close("done");
   clearCycles(*copy);
}

}  // namespace
