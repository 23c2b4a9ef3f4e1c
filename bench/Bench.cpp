// Speed of the library against floors measured in the same run. Each row
// checks that its work really happened; the summary prints, per row, the
// medians of ours and of the floor and their ratio.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <Inventory/model/Card.h>
#include <Inventory/model/ModularSystem.h>
#include <Zef/attrlog/Link.h>
#include <Zef/attrlog/Session.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Value.h>

// ---- heap accounting ------------------------------------------------------------

namespace {
bool counting = false;
std::size_t heapBytes = 0;
std::size_t heapCalls = 0;
std::int64_t liveBytes = 0;  // allocated and not yet freed while counting
}  // namespace

void* operator new(std::size_t n) {
   if (counting) {
      heapBytes += n;
      ++heapCalls;
   }
   if (void* p = std::malloc(n ? n : 1)) {
      if (counting) liveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
      return p;
   }
   throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
   if (p && counting) liveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
   std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

struct Counting {
   Counting() {
      heapBytes = 0;
      heapCalls = 0;
      counting = true;
   }
   ~Counting() { counting = false; }
};

// ---- the floors -------------------------------------------------------------------

struct Observer {
   virtual ~Observer() = default;
   virtual void changed() = 0;
};
struct CountingObserver final : Observer {
   void changed() override { ++heard; }
   std::uint64_t heard = 0;
};
struct PlainSubject {
   std::uint32_t value = 0;
   std::vector<Observer*> observers;
   __attribute__((noinline)) void valueIs(std::uint32_t v) {
      if (v == value) return;
      value = v;
      for (Observer* o : observers) o->changed();
   }
};

class Counter : public Inventory::ModularSystem::NotifieeConst {
public:
   void onGenerationIdMarker() override { ++heard; }
   std::uint64_t heard = 0;
};
class CardCounter : public Inventory::Card::NotifieeConst {
public:
   void onGenerationIdMarker() override { ++heard; }
   std::uint64_t heard = 0;
};

template <class R, class E>
std::vector<Zef::Ptr<R>> attach(Zef::Ptr<E> const& e, int n) {
   std::vector<Zef::Ptr<R>> out;
   for (int i = 0; i < n; ++i) {
      auto r = Zef::create<R>();
      r->isRegisteredNotifieeIs(true);
      r->notifierIs(e);
      out.push_back(r);
   }
   return out;
}

void floorNotify(benchmark::State& state) {
   int const n = static_cast<int>(state.range(0));
   PlainSubject subject;
   std::vector<CountingObserver> observers(static_cast<std::size_t>(n));
   for (auto& o : observers) subject.observers.push_back(&o);
   std::uint32_t v = 0;
   for (auto _ : state) subject.valueIs(++v);
   if (observers[0].heard != v) state.SkipWithError("not heard");
}

void notifySystem(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   auto reactors = attach<Counter>(system, static_cast<int>(state.range(0)));
   std::uint32_t v = 0;
   for (auto _ : state) system->generationIdMarkerIs(++v);
   if (reactors[0]->heard != v) state.SkipWithError("not heard");
}

void notifyCard(benchmark::State& state) {
   auto card = Inventory::cardFactory(1);
   auto reactors = attach<CardCounter>(card, static_cast<int>(state.range(0)));
   std::uint32_t v = 0;
   for (auto _ : state) card->generationIdMarkerIs(++v);
   if (reactors[0]->heard != v) state.SkipWithError("not heard");
}

struct Payload {
   std::uint32_t value = 0;
};

void lookupFloor(benchmark::State& state) {
   std::unordered_map<std::uint32_t, std::shared_ptr<Payload>> map;
   std::vector<std::uint32_t> keys(1024);
   std::iota(keys.begin(), keys.end(), 1u);
   for (auto k : keys) map.emplace(k, std::make_shared<Payload>());
   std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
   std::size_t i = 0, found = 0;
   for (auto _ : state) {
      std::shared_ptr<Payload> p = map.find(keys[i++ & 1023])->second;
      found += p != nullptr;
      benchmark::DoNotOptimize(p);
   }
   if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not found");
}

void lookupCards(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   std::vector<std::uint32_t> keys(1024);
   std::iota(keys.begin(), keys.end(), 1u);
   for (auto k : keys) system->cardIs(k);
   std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
   std::vector<Inventory::SlotId> slots(keys.begin(), keys.end());
   std::size_t i = 0, found = 0;
   for (auto _ : state) {
      Zef::Ptr<Inventory::Card> c = system->card(slots[i++ & 1023]);
      found += c != nullptr;
      benchmark::DoNotOptimize(c);
   }
   if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not found");
}

std::vector<std::string> names(std::size_t n) {
   std::vector<std::string> out;
   for (std::size_t i = 0; i < n; ++i) out.push_back("daughter-card-" + std::to_string(i));
   std::shuffle(out.begin(), out.end(), std::mt19937(2));
   return out;
}

void lookupStrFloor(benchmark::State& state) {
   auto keys = names(10000);
   std::unordered_map<std::string, std::shared_ptr<Payload>> map;
   for (auto const& k : keys) map.emplace(k, std::make_shared<Payload>());
   std::size_t i = 0, found = 0;
   for (auto _ : state) {
      std::shared_ptr<Payload> p = map.find(keys[i++ % keys.size()])->second;
      found += p != nullptr;
      benchmark::DoNotOptimize(p);
   }
   if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not found");
}

void lookupStr(benchmark::State& state) {
   auto keys = names(10000);
   auto card = Inventory::cardFactory(1);
   std::vector<Zef::Name> ks;
   for (auto const& k : keys) {
      ks.emplace_back(std::string_view(k));
      card->daughterCardIs(ks.back());
   }
   std::size_t i = 0, found = 0;
   for (auto _ : state) {
      Zef::Ptr<Inventory::DaughterCard> d = card->daughterCard(ks[i++ % ks.size()]);
      found += d != nullptr;
      benchmark::DoNotOptimize(d);
   }
   if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not found");
}

// ---- generic access ----------------------------------------------------------

using GenericOp = Zef::GenericIf::AttributeOp;

void reflectGet(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   system->generationIdMarkerIs(17);
   auto g = Zef::ZefType::genericIfOf(system.ptr(), false);
   GenericOp const op{g->attributeId("generationIdMarker"), GenericOp::opGet};
   std::uint64_t sum = 0;
   for (auto _ : state) {
      Zef::Ptr<Zef::GenericIf> v = g->attributeOp(op, nullptr, nullptr);
      sum += Zef::valueFrom<Fru::GenerationId>(*v).value();
   }
   if (sum != 17u * static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("wrong value");
}

void reflectSet(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   auto g = Zef::ZefType::genericIfOf(system.ptr(), false);
   GenericOp const op{g->attributeId("generationIdMarker"), GenericOp::opSet};
   std::uint32_t v = 0;
   for (auto _ : state) g->attributeOp(op, nullptr, Zef::valueOf(Fru::GenerationId(++v), false));
   if (system->generationIdMarker().value() != v) state.SkipWithError("not written");
}

// ---- between processes ---------------------------------------------------------

void pumpUntil(Zef::NboAttrLog::Link& link, auto done) {
   while (link.isOpen() && !done()) {
      pollfd p{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0};
      ::poll(&p, 1, 100);
      link.pump();
   }
}

// The peer of the mirror rows: mounts, then answers each change of the
// generation marker as the row asks; reports how many changes it applied.
[[noreturn]] void mirrorPeer(int fd, int report, bool answer) {
   Zef::NboAttrLog::Link link(fd);
   link.mount();
   pumpUntil(link, [&] { return link.synced(); });
   auto copy = Zef::dynamicPtrCast<Inventory::ModularSystem>(link.root());
   struct Answer : Inventory::ModularSystem::NotifieeConst {
      void onGenerationIdMarker() override {
         ++heard;
         if (answer) notifierMutable->card(1)->generationIdMarkerIs(notifier()->generationIdMarker());
      }
      std::uint64_t heard = 0;
      bool answer = false;
      Inventory::ModularSystem* notifierMutable = nullptr;
   };
   auto r = Zef::create<Answer>();
   r->answer = answer;
   r->notifierMutable = copy.ptr();
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(copy);
   char ready = 'r';
   (void)!::write(report, &ready, 1);
   pumpUntil(link, [] { return false; });
   std::uint64_t heard = r->heard;
   (void)!::write(report, &heard, sizeof heard);
   std::_Exit(0);
}

struct Peer {
   int fd = -1;
   int report = -1;
   pid_t pid = -1;
   std::unique_ptr<Zef::NboAttrLog::Link> link;
   Zef::Ptr<Inventory::ModularSystem> system;
   Peer(Zef::Ptr<Inventory::ModularSystem> s, Zef::NboAttrLog::Access access, bool answer)
       : system(std::move(s)) {
      int fds[2], pipes[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 || ::pipe(pipes) != 0) std::abort();
      pid = ::fork();
      if (pid == 0) {
         ::close(fds[0]);
         ::close(pipes[0]);
         mirrorPeer(fds[1], pipes[1], answer);
      }
      ::close(fds[1]);
      ::close(pipes[1]);
      report = pipes[0];
      link = std::make_unique<Zef::NboAttrLog::Link>(fds[0]);
      link->publish(system, access);
      pumpUntil(*link, [&] { return !link->wantsWrite(); });
      char ready;
      while (true) {
         pollfd p[2] = {{link->fd(), POLLIN, 0}, {report, POLLIN, 0}};
         ::poll(p, 2, 100);
         link->pump();
         if (p[1].revents & POLLIN) break;
      }
      (void)!::read(report, &ready, 1);
   }
   std::uint64_t finish() {
      pumpUntil(*link, [&] { return !link->wantsWrite(); });
      link->close("done");
      std::uint64_t heard = 0;
      (void)!::read(report, &heard, sizeof heard);
      ::waitpid(pid, nullptr, 0);
      ::close(report);
      return heard;
   }
};

Zef::Ptr<Inventory::ModularSystem> benchSystem() {
   auto s = Inventory::modularSystemFactory("bench");
   s->cardIs(1);
   return s;
}

void mirrorUpdate(benchmark::State& state) {
   Peer peer(benchSystem(), Zef::NboAttrLog::Access::readOnly, false);
   std::uint32_t v = 0;
   for (auto _ : state) {
      // Every change must be sent, not coalesced: start a batch with the output empty.
      pumpUntil(*peer.link, [&] { return peer.link->session()->pendingSize() == 0; });
      for (int i = 0; i < 256; ++i) peer.system->generationIdMarkerIs(++v);
      peer.link->pump();
   }
   std::uint64_t const heard = peer.finish();
   if (heard != v) state.SkipWithError("not every change was applied");
   state.SetItemsProcessed(static_cast<std::int64_t>(v));
}

// 24-byte records in 48 KiB writes through a socket pair, read by a second process.
void mirrorUpdateFloor(benchmark::State& state) {
   int fds[2];
   if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
   pid_t const pid = ::fork();
   if (pid == 0) {
      ::close(fds[0]);
      std::vector<char> buf(49152);
      std::uint64_t records = 0, bytes = 0;
      for (ssize_t n; (n = ::read(fds[1], buf.data(), buf.size())) > 0;)
         bytes += static_cast<std::uint64_t>(n);
      records = bytes / 24;
      (void)!::write(fds[1], &records, sizeof records);
      std::_Exit(0);
   }
   ::close(fds[1]);
   std::vector<char> batch(49152 / 24 * 24);
   std::uint64_t sent = 0;
   std::size_t fill = 0;
   for (auto _ : state) {
      for (int i = 0; i < 256; ++i) {
         std::memcpy(batch.data() + fill, &sent, sizeof sent);
         fill += 24;
         ++sent;
         if (fill == batch.size()) {
            (void)!::write(fds[0], batch.data(), fill);
            fill = 0;
         }
      }
   }
   if (fill) (void)!::write(fds[0], batch.data(), fill);
   ::shutdown(fds[0], SHUT_WR);
   std::uint64_t records = 0;
   (void)!::read(fds[0], &records, sizeof records);
   ::waitpid(pid, nullptr, 0);
   ::close(fds[0]);
   if (records != sent) state.SkipWithError("records lost");
   state.SetItemsProcessed(static_cast<std::int64_t>(sent));
}

void mirrorRtt(benchmark::State& state) {
   Peer peer(benchSystem(), Zef::NboAttrLog::Access::readWrite, true);
   auto card = peer.system->card(1);
   std::uint32_t v = 0;
   for (auto _ : state) {
      peer.system->generationIdMarkerIs(++v);
      pumpUntil(*peer.link, [&] { return card->generationIdMarker().value() == v; });
   }
   peer.finish();
   if (card->generationIdMarker().value() != v) state.SkipWithError("no answer");
}

void mirrorRttFloor(benchmark::State& state) {
   int fds[2];
   if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
   pid_t const pid = ::fork();
   if (pid == 0) {
      ::close(fds[0]);
      char rec[24];
      while (::read(fds[1], rec, sizeof rec) == sizeof rec) (void)!::write(fds[1], rec, sizeof rec);
      std::_Exit(0);
   }
   ::close(fds[1]);
   char rec[24] = {};
   std::uint64_t answered = 0;
   for (auto _ : state) {
      (void)!::write(fds[0], rec, sizeof rec);
      if (::read(fds[0], rec, sizeof rec) == sizeof rec) ++answered;
   }
   ::close(fds[0]);
   ::waitpid(pid, nullptr, 0);
   if (answered != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("no answer");
}

// One first sync of a system, measured per member: from publishing to the
// peer's word that its copy is complete. Starting and ending the peer are not timed.
void firstSync(benchmark::State& state, Zef::Ptr<Inventory::ModularSystem> const& system,
               std::size_t members) {
   for (auto _ : state) {
      state.PauseTiming();
      int fds[2], done[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 || ::pipe(done) != 0) std::abort();
      pid_t const pid = ::fork();
      if (pid == 0) {
         ::close(fds[0]);
         ::close(done[0]);
         Zef::NboAttrLog::Link link(fds[1]);
         link.mount();
         pumpUntil(link, [&] { return link.synced(); });
         char word = link.synced() ? 'y' : 'n';
         (void)!::write(done[1], &word, 1);
         std::_Exit(0);
      }
      ::close(fds[1]);
      ::close(done[1]);
      state.ResumeTiming();
      char word = 0;
      {
         Zef::NboAttrLog::Link link(fds[0]);
         link.publish(system, Zef::NboAttrLog::Access::readOnly);
         while (link.isOpen()) {
            pollfd p[2] = {{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0},
                           {done[0], POLLIN, 0}};
            ::poll(p, 2, 100);
            link.pump();
            if (p[1].revents & POLLIN) {
               (void)!::read(done[0], &word, 1);
               break;
            }
         }
         state.PauseTiming();
      }
      ::close(done[0]);
      ::waitpid(pid, nullptr, 0);
      if (word != 'y') state.SkipWithError("the peer did not sync");
      state.ResumeTiming();
   }
   state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(members));
}

void mirrorSync(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   for (std::uint32_t slot = 1; slot <= 1024; ++slot) {
      auto card = system->cardIs(slot);
      card->cardTypeIs("linecard");
      card->serialNumIs("SN12345");
      card->generationIdMarkerIs(slot);
      card->uNumIs(static_cast<std::uint16_t>(slot));
   }
   firstSync(state, system, 1024);
}

void portRoles(benchmark::State& state) {
   auto system = Inventory::modularSystemFactory("bench");
   for (std::int64_t i = 0; i < state.range(0); ++i) {
      system->portRoleIs(Zef::String8(std::string_view("Ethernet" + std::to_string(i))), "uplink");
   }
   firstSync(state, system, static_cast<std::size_t>(state.range(0)));
}

}  // namespace

BENCHMARK(floorNotify)->Name("notify1/floor")->Arg(1);
BENCHMARK(notifySystem)->Name("notify1/ours")->Arg(1);
BENCHMARK(floorNotify)->Name("notify8/floor")->Arg(8);
BENCHMARK(notifySystem)->Name("notify8/ours")->Arg(8);
BENCHMARK(floorNotify)->Name("notify8_card/floor")->Arg(8);
BENCHMARK(notifyCard)->Name("notify8_card/ours")->Arg(8);
BENCHMARK(lookupFloor)->Name("lookup/floor");
BENCHMARK(lookupCards)->Name("lookup/ours");
BENCHMARK(lookupStrFloor)->Name("lookup_str/floor");
BENCHMARK(lookupStr)->Name("lookup_str/ours");
BENCHMARK(reflectGet)->Name("reflect_get/ours");
BENCHMARK(reflectSet)->Name("reflect_set/ours");
BENCHMARK(mirrorUpdateFloor)->Name("mirror_update/floor")->UseRealTime()->Iterations(2000);
BENCHMARK(mirrorUpdate)->Name("mirror_update/ours")->UseRealTime()->Iterations(2000);
BENCHMARK(mirrorRttFloor)->Name("mirror_rtt/floor")->UseRealTime()->Iterations(5000);
BENCHMARK(mirrorRtt)->Name("mirror_rtt/ours")->UseRealTime()->Iterations(5000);
BENCHMARK(mirrorSync)->Name("mirror_sync/ours")->UseRealTime()->Iterations(20);
BENCHMARK(portRoles)->Name("mirror_growth/floor")->UseRealTime()->Arg(1000)->Iterations(20);
BENCHMARK(portRoles)->Name("mirror_growth/ours")->UseRealTime()->Arg(100000)->Iterations(3);

namespace {

// Collects the medians and prints the summary table last.
class Summary : public benchmark::ConsoleReporter {
public:
   void ReportRuns(std::vector<Run> const& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (auto const& r : runs) {
         if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
         if (r.error_occurred) failed_ = true;
         std::string name = r.run_name.function_name;
         double perItem = r.GetAdjustedRealTime();
         auto it = r.counters.find("items_per_second");
         if (it != r.counters.end() && it->second.value > 0) perItem = 1e9 / it->second.value;
         median_[name] = perItem;
      }
   }
   void Finalize() override {
      ConsoleReporter::Finalize();
      struct Row {
         char const* name;
         char const* floor;
         double limit;
      };
      Row const rows[] = {{"notify1", "notify1", 4},
                          {"notify8", "notify8", 2},
                          {"notify8_card", "notify8_card", 2.2},
                          {"lookup", "lookup", 1},
                          {"lookup_str", "lookup_str", 1},
                          {"reflect_get", "notify1", 10},
                          {"reflect_set", "notify1", 20},
                          {"mirror_update", "mirror_update", 25},
                          {"mirror_rtt", "mirror_rtt", 1.25},
                          {"mirror_sync", "mirror_update", 1200},
                          {"mirror_growth", "mirror_growth", 2}};
      std::printf("\nlimits:");
      for (Row const& row : rows) std::printf(" %s<=%g", row.name, row.limit);
      std::printf("\nname ours floor ratio\n");
      for (Row const& row : rows) {
         auto ours = median_.find(std::string(row.name) + "/ours");
         auto floor = median_.find(std::string(row.floor) + "/floor");
         if (ours == median_.end() || floor == median_.end()) continue;
         double const ratio = ours->second / floor->second;
         std::printf("%s %.1f %.1f %.2f\n", row.name, ours->second, floor->second, ratio);
      }
   }
   bool failed() const { return failed_; }

private:
   std::map<std::string, double> median_;
   bool failed_ = false;
};

void memory() {
   auto card = Inventory::cardFactory(1);
   std::size_t cardBytes = 0;
   {
      Counting c;
      auto other = Inventory::cardFactory(2);
      cardBytes = heapBytes;
   }
   Zef::NboAttrLog::Session owner(Zef::NboAttrLog::Session::Side::owner);
   Zef::NboAttrLog::Session copy(Zef::NboAttrLog::Session::Side::copy);
   auto system = Inventory::modularSystemFactory("memory");
   owner.publish(system, Zef::NboAttrLog::Access::readOnly);
   copy.mount();
   auto move = [&] {
      for (int i = 0; i < 1000 && (owner.wantsWrite() || copy.wantsWrite()); ++i) {
         owner.flow();
         copy.received(owner.pending(), owner.pendingSize());
         owner.consumed(owner.pendingSize());
         copy.flow();
         owner.received(copy.pending(), copy.pendingSize());
         copy.consumed(copy.pendingSize());
      }
   };
   move();
   // Bytes that stay allocated per card and per idle adapter, over many cards,
   // so that the tables' growth is spread out. The owner's output is drained.
   constexpr std::uint32_t many = 256;
   std::int64_t cardAlone = 0;
   {
      auto unpublished = Inventory::modularSystemFactory("alone");
      Counting c;
      std::int64_t const before = liveBytes;
      for (std::uint32_t slot = 1; slot <= many; ++slot) unpublished->cardIs(slot);
      cardAlone = liveBytes - before;
   }
   std::int64_t adapterBytes = 0;
   {
      Zef::NboAttrLog::Session alone(Zef::NboAttrLog::Session::Side::owner);
      auto published = Inventory::modularSystemFactory("published");
      alone.publish(published, Zef::NboAttrLog::Access::readOnly);
      alone.flow();
      alone.consumed(alone.pendingSize());
      Counting c;
      std::int64_t const before = liveBytes;
      for (std::uint32_t slot = 1; slot <= many; ++slot) {
         published->cardIs(slot);
         alone.flow();
         alone.consumed(alone.pendingSize());
      }
      adapterBytes = (liveBytes - before - cardAlone) / many;
      cardAlone /= many;
   }
   move();
   std::size_t changeCalls = 0;
   for (std::uint32_t i = 1; i <= 3; ++i) {  // warm the buffers, then count
      Counting c;
      system->generationIdMarkerIs(i * 1000);
      move();
      changeCalls = heapCalls;
   }
   std::printf(
       "memory: empty card %zu bytes (limit 1024); its idle adapter on one link %zu bytes (limit 1024); "
       "allocations per integer change sent and applied: %zu\n",
       cardBytes, static_cast<std::size_t>(adapterBytes), changeCalls);
}

}  // namespace

int main(int argc, char** argv) {
   benchmark::Initialize(&argc, argv);
   memory();
   Summary summary;
   benchmark::RunSpecifiedBenchmarks(&summary);
   benchmark::Shutdown();
   return summary.failed() ? 1 : 0;
}
