#pragma once

// What the seeded simulation and the schedule enumeration share: their
// failures, the checks at the end of a case, an honest program's teardown,
// and a runner that gives every case a clean process, so that a crash, a
// hang or memory left unreachable is reported for its own case alone.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../../fuzz/Streams.h"
#include "../Inventory/attrlog/Mirror.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SOAK_CHECKS_LEAKS 1
#endif

namespace Soak {

using Zef::NboAttrLog::Session;
namespace Inv = Inventory;

struct Failure {
   std::string what;
};

inline void require(bool ok, std::string const& what) {
   if (!ok) throw Failure{what};
}

inline Inv::ModularSystem* systemOf(Session const& s) {
   return dynamic_cast<Inv::ModularSystem*>(s.root().ptr());
}

inline void quiet(Session& a, Session& b) {
   int const steps = MirrorTest::exchange(a, b, 1 << 20, 200000);
   require(steps < 200000, "the link does not go quiet");
}

// The lines of two descriptions that the other lacks, a few of each.
inline std::string differences(std::string const& owner, std::string const& copy) {
   auto linesOf = [](std::string const& text) {
      std::multiset<std::string> all;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) all.insert(line);
      return all;
   };
   std::multiset<std::string> const a = linesOf(owner), b = linesOf(copy);
   std::string out;
   for (auto [side, from, other] : {std::tuple{"owner", &a, &b}, std::tuple{"copy ", &b, &a}}) {
      std::vector<std::string> only;
      std::set_difference(from->begin(), from->end(), other->begin(), other->end(), std::back_inserter(only));
      for (std::size_t i = 0; i < only.size() && i < 6; ++i)
         out += std::string(side) + " has:" + only[i] + "\n";
      if (only.size() > 6) out += std::string(side) + " has " + std::to_string(only.size() - 6) + " more\n";
   }
   return out;
}

// Whether the copy's tree equals the owner's; with `madeFor` false, the
// directories that components were made for are left out (they travel only in
// a component's first message).
inline void same(Inv::ModularSystem const& a, Session const& copy, bool madeFor = true) {
   require(copy.synced(), "the copy is not synced");
   auto* c = systemOf(copy);
   require(c, "no copy");
   std::string da = MirrorTest::describe(a), dc = MirrorTest::describe(*c);
   if (!madeFor) {
      da = MirrorTest::withoutMadeFor(da);
      dc = MirrorTest::withoutMadeFor(dc);
   }
   if (da != dc) throw Failure{"trees differ\n" + differences(da, dc)};
}

// Each entity outside both trees that the two ends hold under one id holds
// the same at both: what one end wrote into it reached the other.
inline void sameApart(Session const& owner, Session const& copy) {
   auto apart = [](Session const& s) {
      std::map<Zef::NboAttrLog::EntityId, Zef::Ptr<Zef::Entity>> tops;
      for (Zef::Ptr<Zef::Entity> const& e : s.entities())
         if (!e->parent() && e != s.root()) tops.emplace(s.entityId(*e), e);
      return tops;
   };
   auto describeOn = [](Session const& s, Zef::Entity const& e) {
      MirrorTest::Describer d([&s](Zef::Entity const& x) { return std::to_string(s.entityId(x)); });
      d.entity(e);
      return MirrorTest::withoutMadeFor(d.text());
   };
   auto const atCopy = apart(copy);
   for (auto const& [id, e] : apart(owner)) {
      auto const other = atCopy.find(id);
      if (other == atCopy.end()) continue;
      std::string const da = describeOn(owner, *e);
      std::string const dc = describeOn(copy, *other->second);
      if (da != dc) throw Failure{"an entity held apart differs at the ends\n" + differences(da, dc)};
   }
}

// The owner's tree and its copy's, as `same` holds them equal, whose
// references name one entity at both ends: the same id on their link, and
// whose entities outside both trees agree too. Equal paths alone miss an
// entity outside both trees that one end holds twice.
inline void sameIds(Inv::ModularSystem const& a, Session const& owner, Session const& copy) {
   auto* c = systemOf(copy);
   require(c, "no copy");
   auto idsOn = [](Session const& s) {
      return [&s](Zef::Entity const& e) { return std::to_string(s.entityId(e)); };
   };
   std::string const da = MirrorTest::withoutMadeFor(MirrorTest::describe(a, idsOn(owner)));
   std::string const dc = MirrorTest::withoutMadeFor(MirrorTest::describe(*c, idsOn(copy)));
   if (da != dc) throw Failure{"references name other entities\n" + differences(da, dc)};
   // A read-only copy keeps its program's own changes to itself.
   if (copy.access() == Zef::NboAttrLog::Access::readWrite) sameApart(owner, copy);
}

inline void clearPeers(Inv::ModularSystem* s) {
   if (!s || !s->chassis() || !s->chassis()->cardplane()) return;
   for (auto it = s->chassis()->cardplane()->pairedConnectorIter(); it; it.advance()) it->peerIs(nullptr);
}

// An honest program's teardown of one end: it clears the peers of every
// connector its session lists, in its tree or out of it (a connector that
// names itself and left the tree lives on by that cycle), and of those in
// its tree. A cycle its own program made in a connector that the session
// never announced, which the other end's write took out of the tree, neither
// reaches: the program that set the peers clears those it set.
inline void clearPeers(Session const& s) {
   for (Zef::Ptr<Zef::Entity> const& e : s.entities())
      if (auto* k = dynamic_cast<Inv::PairedPlaneConnector*>(e.ptr())) k->peerIs(nullptr);
   clearPeers(systemOf(s));
}

// A teardown that drops every reference an end holds: those in its tree and
// in every entity its session lists.
inline void clearReferences(Session const& s) {
   Fuzz::clearReferences(s.root());
   for (Zef::Ptr<Zef::Entity> const& e : s.entities()) Fuzz::clearReferences(e);
}

inline bool leaked() {
#ifdef SOAK_CHECKS_LEAKS
   return __lsan_do_recoverable_leak_check() != 0;
#else
   return false;
#endif
}

// The kind of each frame a stream carries, read as its bytes pass.
class FrameKinds {
public:
   // Feeds the next bytes of the stream; calls `seen` with the kind of each
   // frame as its header passes.
   template <class F>
   void feed(char const* data, std::size_t n, F&& seen) {
      for (std::size_t i = 0; i < n; ++i) {
         auto const byte = static_cast<unsigned char>(data[i]);
         if (at_ < 6) {
            if (at_ < 4) length_ = (length_ << 8) | byte;
            if (at_ == 5) seen(static_cast<Zef::NboAttrLog::Kind>(byte));
            ++at_;
         } else {
            ++at_;
         }
         if (at_ >= 4 && at_ == 4 + length_) {
            at_ = 0;
            length_ = 0;
            ++frames_;
         }
      }
   }
   // Bytes of the frame under way that have not passed yet; 0 at a frame's start.
   std::size_t restOfFrame() const noexcept { return at_ == 0 ? 0 : 4 + length_ - at_; }
   // Whole frames passed so far.
   std::uint64_t frames() const noexcept { return frames_; }

private:
   std::size_t at_ = 0;  // bytes of the current frame passed
   std::size_t length_ = 0;
   std::uint64_t frames_ = 0;
};

// Runs cases (a `unit` each, as failures name them) first .. first + count - 1 through `one` (true: it
// passed) in worker processes forked from a process that runs none: a worker goes on to the next case until
// one fails, leaves memory unreachable, crashes or does not return within a minute, and a fresh worker then
// starts at the case after it. Stops after `maxFailures` failed cases. Prints "NAME: P passed, F failed" (and
// how many were not run) and answers the exit status: 1 when a case failed, or when no case was run at all.
inline int runCases(char const* name, char const* unit, std::uint32_t first, std::uint32_t count,
                    std::function<bool(std::uint32_t)> const& one, std::uint32_t maxFailures = 5) {
   struct Record {
      std::uint32_t id;
      std::uint8_t state;  // 0 started, 1 passed, 2 failed
   };
   std::uint64_t const end = std::uint64_t{first} + count;
   std::uint64_t next = first;
   std::uint32_t passed = 0, failed = 0;
   static std::uint32_t running = 0;
   static char const* unitName = nullptr;
   unitName = unit;
   while (next < end && failed < maxFailures) {
      int fds[2];
      if (::pipe(fds) != 0) return 2;
      std::fflush(stdout);
      pid_t const pid = ::fork();
      if (pid < 0) return 2;
      if (pid == 0) {
         ::close(fds[0]);
         std::signal(SIGALRM, [](int) {
            char line[64];
            int const n = std::snprintf(line, sizeof line, "%s %u: does not return\n", unitName, running);
            if (n > 0 && ::write(STDOUT_FILENO, line, static_cast<std::size_t>(n)) < 0) ::_exit(3);
            ::_exit(3);
         });
         for (std::uint64_t id = next; id < end; ++id) {
            running = static_cast<std::uint32_t>(id);
            Record r{running, 0};
            if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(2);
            ::alarm(60);
            bool ok = one(running);
            ::alarm(0);
            if (ok && leaked()) {
               std::printf("%s %u: memory left unreachable\n", unit, running);
               ok = false;
            }
            if (!ok) std::printf("repeat with: %s %u 1\n", name, running);
            std::fflush(stdout);
            r.state = ok ? 1 : 2;
            if (::write(fds[1], &r, sizeof r) != sizeof r) ::_exit(2);
            if (!ok) ::_exit(0);  // what it left behind would count against the next case
         }
         ::_exit(0);
      }
      ::close(fds[1]);
      Record r{};
      std::uint64_t started = next;
      bool open = false;  // a case started and not finished
      while (::read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
         if (r.state == 0) {
            started = r.id;
            open = true;
            continue;
         }
         open = false;
         next = std::uint64_t{r.id} + 1;
         if (r.state == 1) {
            ++passed;
         } else if (++failed >= maxFailures) {
            break;
         }
      }
      ::close(fds[0]);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (open) {
         // The worker ended inside a case: a crash, a sanitizer's report or a hang.
         if (WIFSIGNALED(status))
            std::printf("%s %llu: ended by signal %d\n", unit, static_cast<unsigned long long>(started),
                        WTERMSIG(status));
         else if (WEXITSTATUS(status) != 3)
            std::printf("%s %llu: ended the process (status %d)\n", unit,
                        static_cast<unsigned long long>(started), WEXITSTATUS(status));
         std::printf("repeat with: %s %llu 1\n", name, static_cast<unsigned long long>(started));
         ++failed;
         next = started + 1;
      } else if (next < end && failed < maxFailures && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
         std::printf("%s: a worker ended between cases (status %d)\n", name, status);
         return 2;
      }
   }
   std::uint64_t const notRun = end - next;
   std::printf("%s: %u passed, %u failed", name, passed, failed);
   if (notRun > 0) std::printf(", %llu not run", static_cast<unsigned long long>(notRun));
   std::printf("\n");
   if (passed + failed == 0) {
      // A run that checked nothing proves nothing: a count of 0, a first
      // case past the last, or no failure allowed before the first.
      std::printf("%s: no %s was run, so nothing was checked\n", name, unit);
      return 1;
   }
   return failed ? 1 : 0;
}

}  // namespace Soak
