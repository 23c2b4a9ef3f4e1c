// Speed of the library against floors measured in the same run.
//
// Every row is a fixture: its constructor sets up, once() does one unit of
// work, and finish() says whether all the work really happened. A row runs in
// one of two ways:
//   timed    under Google Benchmark; the summary prints, per row, the medians
//            of ours and of its floor in nanoseconds per item, and their
//            ratio where the two do like work (see targets below);
//   counted  with --instructions, under callgrind: a fixed number of times,
//            with instructions collected around that loop only. Each row ends
//            in a dump named "<row> <items> <floor calls>", from which
//            scripts/bench.sh prints instructions per item.
// Rows that need two ends run the copy in a second process when timed, and in
// this process when counted, so that callgrind sees both ends.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef INV_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label) (void)(label)
#endif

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
#include <Zef/attrlog/LinkSession.h>
#include <Zef/attrlog/Session.h>
#include <Zef/genericif/GenericIf.h>
#include <Zef/genericif/Value.h>

#include "Floor.h"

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

// ---- the two ways of running a row ---------------------------------------------

enum class Mode : std::uint8_t { timed, counted };
Mode mode = Mode::timed;
benchmark::State* timer = nullptr;  // the state of the timed row that runs now
bool collecting = false;            // callgrind collects now

// Leaves its scope out of the measurement: the timer of a timed row, the
// instruction count of a counted one.
class Unmeasured {
public:
   Unmeasured() { toggle(true); }
   ~Unmeasured() { toggle(false); }
   Unmeasured(Unmeasured const&) = delete;
   Unmeasured& operator=(Unmeasured const&) = delete;

private:
   static void toggle(bool pause) {
      if (timer) {
         pause ? timer->PauseTiming() : timer->ResumeTiming();
      } else if (collecting) {
         CALLGRIND_TOGGLE_COLLECT;
      }
   }
};

// What a row may state besides its work: the items one once() does, how many
// times it runs when counted (0: it is not counted), fixed iterations when
// timed (0: as many as the library likes), whether it is timed by the clock on
// the wall, and how many calls of a floor observer each once() makes.
struct RowTraits {
   static constexpr std::int64_t items = 1;
   static constexpr std::uint64_t counted = 20000;
   static constexpr std::int64_t iterations = 0;
   static constexpr bool realTime = false;
   std::uint64_t floorCalls() const { return 0; }
};

bool failed = false;

template <class Row, class... A>
void timed(benchmark::State& state, A... args) {
   Row row(args...);
   timer = &state;
   for (auto _ : state) row.once();
   timer = nullptr;
   if (char const* fault = row.finish()) state.SkipWithError(fault);
   if (Row::items > 1) state.SetItemsProcessed(state.iterations() * Row::items);
}

template <class Row, class... A>
void count(char const* name, std::uint64_t ops, A... args) {
   Row row(args...);
   for (std::uint64_t i = 0; i < ops / 10 + 1; ++i) row.once();  // first calls and caches warm up
   CALLGRIND_ZERO_STATS;
   collecting = true;
   CALLGRIND_TOGGLE_COLLECT;
   for (std::uint64_t i = 0; i < ops; ++i) row.once();
   CALLGRIND_TOGGLE_COLLECT;
   collecting = false;
   std::string const label = std::string(name) + " " + std::to_string(ops * Row::items) + " " +
                             std::to_string(ops * row.floorCalls());
   CALLGRIND_DUMP_STATS_AT(label.c_str());
   if (char const* fault = row.finish()) {
      std::fprintf(stderr, "%s: %s\n", name, fault);
      failed = true;
   }
}

// Registers each row for the mode; counted rows run at once, a tenth as often
// when quick.
class Rows {
public:
   explicit Rows(bool quick) : quick_(quick) {}
   template <class Row, class... A>
   void add(char const* name, A... args) {
      if (mode == Mode::counted) {
         if (Row::counted > 0) count<Row>(name, quick_ ? (Row::counted + 9) / 10 : Row::counted, args...);
         return;
      }
      auto* b = benchmark::RegisterBenchmark(name, timed<Row, A...>, args...);
      if (Row::realTime) b->UseRealTime();
      if (Row::iterations > 0) b->Iterations(Row::iterations);
   }

private:
   bool quick_;
};

// ---- announcement ---------------------------------------------------------------

struct PlainSubject {
   std::uint32_t value = 0;
   std::vector<Floor::Observer*> observers;
   __attribute__((noinline)) void valueIs(std::uint32_t v) {
      if (v == value) return;
      value = v;
      for (Floor::Observer* o : observers) o->changed();
   }
};

struct NotifyFloor : RowTraits {
   explicit NotifyFloor(int n) {
      for (int i = 0; i < n; ++i) {
         owned.push_back(Floor::countingObserver());
         subject.observers.push_back(owned.back().get());
      }
   }
   void once() { subject.valueIs(++v); }
   char const* finish() const {
      for (auto const& o : owned)
         if (o->heard() != v) return "not heard";
      return nullptr;
   }
   std::uint64_t floorCalls() const { return owned.size(); }
   PlainSubject subject;
   std::vector<std::unique_ptr<Floor::Observer>> owned;
   std::uint32_t v = 0;
};

template <class E>
class Counter : public E::NotifieeConst {
public:
   void onGenerationIdMarker() override { ++heard; }
   std::uint64_t heard = 0;
};

template <class E>
struct Notify : RowTraits {
   Notify(Zef::Ptr<E> entity, int n) : e(std::move(entity)) {
      for (int i = 0; i < n; ++i) {
         auto r = Zef::create<Counter<E>>();
         r->isRegisteredNotifieeIs(true);
         r->notifierIs(e);
         reactors.push_back(r);
      }
   }
   void once() { e->generationIdMarkerIs(++v); }
   char const* finish() const {
      for (auto const& r : reactors)
         if (r->heard != v) return "not heard";
      return nullptr;
   }
   Zef::Ptr<E> e;
   std::vector<Zef::Ptr<Counter<E>>> reactors;
   std::uint32_t v = 0;
};

struct NotifySystem : Notify<Inventory::ModularSystem> {
   explicit NotifySystem(int n) : Notify(Inventory::modularSystemFactory("bench"), n) {}
};
struct NotifyCard : Notify<Inventory::Card> {
   explicit NotifyCard(int n) : Notify(Inventory::cardFactory(1), n) {}
};

// ---- look-up ------------------------------------------------------------------------

struct Payload {
   std::uint32_t value = 0;
};

// Counts look-ups and hits; every look-up of a row must hit.
struct Lookups : RowTraits {
   void seen(bool hit) {
      ++asked;
      found += hit;
   }
   char const* finish() const { return found == asked ? nullptr : "not found"; }
   std::size_t i = 0, asked = 0, found = 0;
};

std::vector<std::uint32_t> shuffledSlots() {
   std::vector<std::uint32_t> keys(1024);
   std::iota(keys.begin(), keys.end(), 1u);
   std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
   return keys;
}

struct LookupFloor : Lookups {
   LookupFloor() {
      for (auto k : keys) map.emplace(k, std::make_shared<Payload>());
   }
   void once() {
      std::shared_ptr<Payload> p = map.find(keys[i++ & 1023])->second;
      seen(p != nullptr);
      benchmark::DoNotOptimize(p);
   }
   std::vector<std::uint32_t> keys = shuffledSlots();
   std::unordered_map<std::uint32_t, std::shared_ptr<Payload>> map;
};

struct LookupCards : Lookups {
   LookupCards() {
      for (auto k : keys) system->cardIs(k);
      slots.assign(keys.begin(), keys.end());
   }
   void once() {
      Zef::Ptr<Inventory::Card> c = system->card(slots[i++ & 1023]);
      seen(c != nullptr);
      benchmark::DoNotOptimize(c);
   }
   std::vector<std::uint32_t> keys = shuffledSlots();
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   std::vector<Inventory::SlotId> slots;
};

// 10,000 distinct names of daughter cards, shuffled.
std::vector<std::string> cardNames() {
   std::vector<std::string> out;
   for (std::size_t i = 0; i < 10000; ++i) out.push_back("daughter-card-" + std::to_string(i));
   std::shuffle(out.begin(), out.end(), std::mt19937(2));
   return out;
}

// 10,000 port names as a user reads them from a configuration: Ethernet3/12.
std::vector<std::string> portNames() {
   std::vector<std::string> out;
   for (int slot = 1; slot <= 200; ++slot)
      for (int port = 1; port <= 50; ++port)
         out.push_back("Ethernet" + std::to_string(slot) + "/" + std::to_string(port));
   std::shuffle(out.begin(), out.end(), std::mt19937(3));
   return out;
}

// The floor of the text row: a std::string key built from the text for each
// look-up, hashed each time.
struct LookupTextFloor : Lookups {
   LookupTextFloor() {
      for (auto const& k : text) map.emplace(k, std::make_shared<Payload>());
   }
   void once() {
      std::string const& t = text[i++ % text.size()];
      std::shared_ptr<Payload> p = map.find(std::string(std::string_view(t)))->second;
      seen(p != nullptr);
      benchmark::DoNotOptimize(p);
   }
   std::vector<std::string> text = portNames();
   std::unordered_map<std::string, std::shared_ptr<Payload>> map;
};

// A string with its hash computed once, as a Name keeps it.
struct HashedText {
   explicit HashedText(std::string_view t) : text(t), hash(std::hash<std::string_view>()(t)) {}
   friend bool operator==(HashedText const& a, HashedText const& b) { return a.text == b.text; }
   std::string text;
   std::size_t hash;
};
struct HashOfText {
   std::size_t operator()(HashedText const& k) const { return k.hash; }
};

// The floor of the string row: keys built from the same text apart from the
// map's own, their hashes computed before the look-ups, as the row's names have
// them; a hit compares the text.
struct LookupStrFloor : Lookups {
   LookupStrFloor() {
      for (auto const& k : cardNames()) {
         map.emplace(HashedText(k), std::make_shared<Payload>());
         keys.emplace_back(k);
      }
   }
   void once() {
      std::shared_ptr<Payload> p = map.find(keys[i++ % keys.size()])->second;
      seen(p != nullptr);
      benchmark::DoNotOptimize(p);
   }
   std::unordered_map<HashedText, std::shared_ptr<Payload>, HashOfText> map;
   std::vector<HashedText> keys;
};

// With names built from the same text apart from those the members were made
// from: each hit compares the text. Each name's hash is computed before the
// look-ups, as a name that a program keeps has it after its first use.
struct LookupStr : Lookups {
   LookupStr() {
      for (auto const& k : cardNames()) {
         card->daughterCardIs(Zef::Name(std::string_view(k)));
         keys.emplace_back(std::string_view(k));
         benchmark::DoNotOptimize(keys.back().hash());
      }
   }
   void once() {
      Zef::Ptr<Inventory::DaughterCard> d = card->daughterCard(keys[i++ % keys.size()]);
      seen(d != nullptr);
      benchmark::DoNotOptimize(d);
   }
   Zef::Ptr<Inventory::Card> card = Inventory::cardFactory(1);
   std::vector<Zef::Name> keys;
};

// With a name made from text for each look-up, as a user has it.
struct LookupText : Lookups {
   LookupText() {
      for (auto const& k : text) card->daughterCardIs(Zef::Name(std::string_view(k)));
   }
   void once() {
      Zef::Ptr<Inventory::DaughterCard> d =
          card->daughterCard(Zef::Name(std::string_view(text[i++ % text.size()])));
      seen(d != nullptr);
      benchmark::DoNotOptimize(d);
   }
   std::vector<std::string> text = portNames();
   Zef::Ptr<Inventory::Card> card = Inventory::cardFactory(1);
};

// ---- generic access ---------------------------------------------------------------

using GenericOp = Zef::GenericIf::AttributeOp;

struct ReflectGet : RowTraits {
   ReflectGet() { system->generationIdMarkerIs(17); }
   void once() {
      Zef::Ptr<Zef::GenericIf> v = g->attributeOp(op, nullptr, nullptr);
      sum += Zef::valueFrom<Fru::GenerationId>(*v).value();
      ++reads;
   }
   char const* finish() const { return sum == 17 * reads ? nullptr : "wrong value"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   Zef::Ptr<Zef::GenericIf> g = Zef::ZefType::genericIfOf(system.ptr(), false);
   GenericOp const op{g->attributeId("generationIdMarker"), GenericOp::opGet};
   std::uint64_t sum = 0, reads = 0;
};

// The floor of reflect_get: the typed read of the same attribute.
struct TypedGet : RowTraits {
   TypedGet() { system->generationIdMarkerIs(17); }
   void once() {
      Fru::GenerationId v = system->generationIdMarker();
      benchmark::DoNotOptimize(v);
      sum += v.value();
      ++reads;
   }
   char const* finish() const { return sum == 17 * reads ? nullptr : "wrong value"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   std::uint64_t sum = 0, reads = 0;
};

// The value is made each time, as a caller of the generic interface has to.
struct ReflectSet : RowTraits {
   void once() { g->attributeOp(op, nullptr, Zef::valueOf(Fru::GenerationId(++v), false)); }
   char const* finish() const { return system->generationIdMarker().value() == v ? nullptr : "not written"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   Zef::Ptr<Zef::GenericIf> g = Zef::ZefType::genericIfOf(system.ptr(), false);
   GenericOp const op{g->attributeId("generationIdMarker"), GenericOp::opSet};
   std::uint32_t v = 0;
};

// The floor of reflect_set: the typed write of the same attribute.
struct TypedSet : RowTraits {
   void once() { system->generationIdMarkerIs(Fru::GenerationId(++v)); }
   char const* finish() const { return system->generationIdMarker().value() == v ? nullptr : "not written"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   std::uint32_t v = 0;
};

// ---- between two ends -----------------------------------------------------------

bool readable(int fd) {
   pollfd p{fd, POLLIN, 0};
   return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void pumpUntil(Zef::NboAttrLog::Link& link, auto done) {
   while (link.isOpen() && !done()) {
      pollfd p{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0};
      ::poll(&p, 1, 100);
      link.pump();
   }
}

// Both ends in this process, on a socket pair: pumps both until neither has
// anything left to write or to read.
struct LocalPair {
   std::unique_ptr<Zef::NboAttrLog::Link> owner, copy;
   LocalPair() {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
      owner = std::make_unique<Zef::NboAttrLog::Link>(fds[0]);
      copy = std::make_unique<Zef::NboAttrLog::Link>(fds[1]);
   }
   void start(Zef::Ptr<Zef::Entity> const& root, Zef::NboAttrLog::Access access) {
      owner->publish(root, access);
      copy->mount();
   }
   bool settle() {
      while (owner->isOpen() && copy->isOpen()) {
         owner->pump();
         copy->pump();
         if (!owner->wantsWrite() && !copy->wantsWrite() && !readable(owner->fd()) && !readable(copy->fd()))
            break;
      }
      return owner->isOpen() && copy->isOpen() && copy->synced();
   }
};

// Counts the copy's changes of the generation marker and, when asked, answers
// each by writing the same value to card 1.
struct Answer : Inventory::ModularSystem::NotifieeConst {
   void onGenerationIdMarker() override {
      ++heard;
      if (answer) notifierMutable->card(1)->generationIdMarkerIs(notifier()->generationIdMarker());
   }
   std::uint64_t heard = 0;
   bool answer = false;
   Inventory::ModularSystem* notifierMutable = nullptr;
};

Zef::Ptr<Answer> answerOn(Zef::Ptr<Zef::Entity> const& root, bool answer) {
   auto copy = Zef::dynamicPtrCast<Inventory::ModularSystem>(root);
   auto r = Zef::create<Answer>();
   r->answer = answer;
   r->notifierMutable = copy.ptr();
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(copy);
   return r;
}

// The peer of the timed mirror rows: mounts, then counts (and answers) the
// changes of the generation marker; reports how many it applied.
[[noreturn]] void mirrorPeer(int fd, int report, bool answer) {
   Zef::NboAttrLog::Link link(fd);
   link.mount();
   pumpUntil(link, [&] { return link.synced(); });
   auto r = answerOn(link.root(), answer);
   char ready = 'r';
   (void)!::write(report, &ready, 1);
   pumpUntil(link, [] { return false; });
   std::uint64_t heard = r->heard;
   (void)!::write(report, &heard, sizeof heard);
   std::_Exit(0);
}

// The owner here, the copy in a child process.
struct Peer {
   int report = -1;
   pid_t pid = -1;
   std::unique_ptr<Zef::NboAttrLog::Link> link;
   Peer(Zef::Ptr<Inventory::ModularSystem> const& system, Zef::NboAttrLog::Access access, bool answer) {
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

constexpr int batch = 256;

// Per change applied at the copy, 256 changes per pump. Every change must be
// sent, not coalesced: a batch starts with the output empty.
struct MirrorUpdate : RowTraits {
   static constexpr std::int64_t items = batch;
   static constexpr std::uint64_t counted = 20;
   static constexpr std::int64_t iterations = 2000;
   static constexpr bool realTime = true;
   MirrorUpdate() {
      if (mode == Mode::timed) {
         peer = std::make_unique<Peer>(system, Zef::NboAttrLog::Access::readOnly, false);
      } else {
         local = std::make_unique<LocalPair>();
         local->start(system, Zef::NboAttrLog::Access::readOnly);
         local->settle();
         heard = answerOn(local->copy->root(), false);
      }
   }
   void once() {
      if (peer) {
         pumpUntil(*peer->link, [&] { return !peer->link->wantsWrite(); });
         for (int i = 0; i < batch; ++i) system->generationIdMarkerIs(++v);
         peer->link->pump();
         return;
      }
      for (int i = 0; i < batch; ++i) system->generationIdMarkerIs(++v);
      local->settle();
   }
   char const* finish() {
      std::uint64_t const applied = peer ? peer->finish() : heard->heard;
      return applied == v ? nullptr : "not every change was applied";
   }
   Zef::Ptr<Inventory::ModularSystem> system = benchSystem();
   std::unique_ptr<Peer> peer;
   std::unique_ptr<LocalPair> local;
   Zef::Ptr<Answer> heard;
   std::uint32_t v = 0;
};

// ---- the floors of the mirror rows ----------------------------------------------
//
// The least a stream of changes can do: records of a length, a kind and their
// fields in network byte order, written in blocks of up to 48 KiB, and a
// receiver that reads them, joins a record cut between two reads, decodes each,
// finds its entity in a hash table, applies the value and, for a change, tells
// an observer through an indirect call. There is no version, no check of who
// may write and no coalescing of what is behind.

enum class FloorKind : std::uint32_t { begin = 1, create = 2, integer = 3, text = 4, end = 5 };

struct FloorSender {
   explicit FloorSender(int fd) : fd(fd) {}
   void begin() { record(FloorKind::begin, 0, 0, 0, {}); }
   void create(std::uint64_t id) { record(FloorKind::create, id, 0, 0, {}); }
   void integer(std::uint64_t id, std::uint32_t attr, std::uint32_t value) {
      record(FloorKind::integer, id, attr, value, {});
   }
   void text(std::uint64_t id, std::uint32_t attr, std::string_view t) {
      record(FloorKind::text, id, attr, static_cast<std::uint32_t>(t.size()), t);
   }
   void end() { record(FloorKind::end, 0, 0, 0, {}); }
   // 24 bytes and the text: length, kind, entity, attribute, value or text length.
   void record(FloorKind kind, std::uint64_t id, std::uint32_t attr, std::uint32_t value,
               std::string_view t) {
      std::size_t const size = 24 + t.size();
      if (fill + size > out.size()) flush();
      char* p = out.data() + fill;
      put(p, htobe32(static_cast<std::uint32_t>(size)));
      put(p, htobe32(static_cast<std::uint32_t>(kind)));
      put(p, htobe64(id));
      put(p, htobe32(attr));
      put(p, htobe32(value));
      std::memcpy(p, t.data(), t.size());
      fill += size;
      ++sent;
   }
   // Writes what is buffered; afterwards (given one) runs the receiver in this process.
   void flush(auto... afterwards) {
      for (std::size_t done = 0; done < fill;) {
         ssize_t const n = ::write(fd, out.data() + done, fill - done);
         if (n <= 0) std::abort();
         done += static_cast<std::size_t>(n);
      }
      fill = 0;
      (afterwards(), ...);
   }
   template <class T>
   static void put(char*& p, T v) {
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
   }
   int fd;
   std::vector<char> out = std::vector<char>(49152);
   std::size_t fill = 0;
   std::uint64_t sent = 0;
};

struct FloorEntity {
   std::uint32_t integers[2] = {};
   std::string texts[2];
};

struct FloorReceiver {
   explicit FloorReceiver(Floor::Observer* observer) : observer(observer) {}
   // One read and every whole record it completes; false at the end of the
   // stream or on a record it cannot decode.
   bool readOnce(int fd) {
      ssize_t const n = ::read(fd, in.data() + have, in.size() - have);
      if (n <= 0) return false;
      have += static_cast<std::size_t>(n);
      std::size_t at = 0;
      while (have - at >= 24) {
         std::uint32_t const size = be32toh(get<std::uint32_t>(in.data() + at));
         if (size < 24 || size > in.size()) return bad = true, false;
         if (have - at < size) break;
         if (!apply(in.data() + at, size)) return bad = true, false;
         at += size;
      }
      std::memmove(in.data(), in.data() + at, have - at);
      have -= at;
      return true;
   }
   // Reads what has arrived.
   void drain(int fd) {
      while (readable(fd) && readOnce(fd)) {
      }
   }
   bool apply(char const* p, std::uint32_t size) {
      ++records;
      auto const kind = static_cast<FloorKind>(be32toh(get<std::uint32_t>(p + 4)));
      std::uint64_t const id = be64toh(get<std::uint64_t>(p + 8));
      std::uint32_t const attr = be32toh(get<std::uint32_t>(p + 16));
      std::uint32_t const value = be32toh(get<std::uint32_t>(p + 20));
      if (kind == FloorKind::end) return ++ends, true;
      if (kind == FloorKind::begin) {  // a new copy; the last one is freed unmeasured
         retired.swap(entities);
         return true;
      }
      if (kind == FloorKind::create) return entities.try_emplace(id, std::make_unique<FloorEntity>()).second;
      auto it = entities.find(id);
      if (it == entities.end() || attr >= 2) return false;
      FloorEntity& e = *it->second;
      if (kind == FloorKind::integer) {
         if (e.integers[attr] == value) return true;
         e.integers[attr] = value;
      } else if (kind == FloorKind::text && value == size - 24) {
         e.texts[attr].assign(p + 24, value);
      } else {
         return false;
      }
      if (observer) observer->changed();
      return true;
   }
   template <class T>
   static T get(char const* p) {
      T v;
      std::memcpy(&v, p, sizeof v);
      return v;
   }
   Floor::Observer* observer;
   std::unordered_map<std::uint64_t, std::unique_ptr<FloorEntity>> entities, retired;
   std::vector<char> in = std::vector<char>(2 * 49152);
   std::size_t have = 0;
   std::uint64_t records = 0, ends = 0;
   bool bad = false;
};

// The receiving end of a floor: in a child process when timed, which reports
// at the end of the stream how many changes it heard and whether every record
// decoded; in this process when counted, run after each write.
struct FloorPair {
   explicit FloorPair(bool withObserver) : observer(withObserver ? Floor::countingObserver() : nullptr) {
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
      sender.fd = fds[0];
      receiver = std::make_unique<FloorReceiver>(observer.get());
      if (mode == Mode::counted) return;
      pid = ::fork();
      if (pid == 0) {
         ::close(fds[0]);
         std::uint64_t answered = 0;
         std::vector<decltype(receiver->retired)> graveyard;
         while (receiver->readOnce(fds[1])) {
            for (; answered < receiver->ends; ++answered) (void)!::write(fds[1], "y", 1);
            // The last copy is kept until the process ends, as the row's child
            // process keeps its copy: freeing it would delay the next sync.
            graveyard.push_back(std::move(receiver->retired));
            receiver->retired.clear();
         }
         std::uint64_t const report[2] = {observer ? observer->heard() : 0, receiver->bad ? 0u : 1u};
         (void)!::write(fds[1], report, sizeof report);
         std::_Exit(0);
      }
      ::close(fds[1]);
   }
   void flush() {
      if (pid < 0) {
         sender.flush([&] { receiver->drain(fds[1]); });
      } else {
         sender.flush();
      }
   }
   // Waits for the receiver to have read the last end record.
   bool ended() {
      flush();
      if (pid < 0) return receiver->ends > 0;
      char word = 0;
      return ::read(fds[0], &word, 1) == 1 && word == 'y';
   }
   // Ends the stream; false if a record failed. Says how many changes the
   // receiver's observer heard.
   bool finish(std::uint64_t& heard) {
      flush();
      std::uint64_t report[2] = {observer ? observer->heard() : 0, receiver->bad ? 0u : 1u};
      if (pid > 0) {
         ::shutdown(fds[0], SHUT_WR);
         if (::read(fds[0], report, sizeof report) != sizeof report) report[1] = 0;
         ::waitpid(pid, nullptr, 0);
      } else {
         ::close(fds[1]);
      }
      ::close(fds[0]);
      heard = report[0];
      return report[1] == 1;
   }
   std::unique_ptr<Floor::Observer> observer;
   int fds[2] = {-1, -1};
   pid_t pid = -1;
   FloorSender sender{-1};
   std::unique_ptr<FloorReceiver> receiver;
};

// Each change a record, sent in a write per batch of 256, as a pump of the
// link sends them; the receiver applies each and its observer hears it.
struct MirrorUpdateFloor : RowTraits {
   static constexpr std::int64_t items = batch;
   static constexpr std::uint64_t counted = 20;
   static constexpr std::int64_t iterations = 2000;
   static constexpr bool realTime = true;
   MirrorUpdateFloor() {
      pair.sender.create(1);
      pair.flush();
   }
   void once() {
      for (int i = 0; i < batch; ++i) pair.sender.integer(1, 0, ++v);
      pair.flush();
   }
   char const* finish() {
      std::uint64_t heard = 0;
      return pair.finish(heard) && heard == v ? nullptr : "not every change was applied";
   }
   std::uint64_t floorCalls() const { return batch; }
   FloorPair pair{true};
   std::uint32_t v = 0;
};

// A first copy of 1,024 cards: per card a record that makes it and one for
// each of its two texts and two integers, then the word that the copy is
// complete. Each sync builds a new copy; the old one goes unmeasured, as the
// row's copy does.
struct MirrorSyncFloor : RowTraits {
   static constexpr std::int64_t items = 1024;
   static constexpr std::uint64_t counted = 3;
   static constexpr std::int64_t iterations = 20;
   static constexpr bool realTime = true;
   void once() {
      if (pair.pid < 0) {
         Unmeasured teardown;
         pair.receiver->retired.clear();
         pair.receiver->ends = 0;
      }
      FloorSender& out = pair.sender;
      out.begin();
      out.create(1);
      for (std::uint32_t slot = 1; slot <= 1024; ++slot) {
         std::uint64_t const id = 1 + slot;
         out.create(id);
         out.text(id, 0, "linecard");
         out.text(id, 1, "SN12345");
         out.integer(id, 0, slot);
         out.integer(id, 1, slot);
      }
      out.end();
      ok = pair.ended() && ok;
      if (pair.pid < 0) ok = ok && pair.receiver->entities.size() == 1025;
   }
   char const* finish() {
      std::uint64_t heard = 0;
      return pair.finish(heard) && ok ? nullptr : "the copy did not sync";
   }
   FloorPair pair{false};
   bool ok = true;
};

// One change and the copy's answering change, timed only: it measures the
// wake-ups of two processes.
struct MirrorRtt : RowTraits {
   static constexpr std::uint64_t counted = 0;
   static constexpr std::int64_t iterations = 5000;
   static constexpr bool realTime = true;
   void once() {
      system->generationIdMarkerIs(++v);
      pumpUntil(*peer.link, [&] { return card->generationIdMarker().value() == v; });
   }
   char const* finish() {
      peer.finish();
      return card->generationIdMarker().value() == v ? nullptr : "no answer";
   }
   Zef::Ptr<Inventory::ModularSystem> system = benchSystem();
   Peer peer{system, Zef::NboAttrLog::Access::readWrite, true};
   Zef::Ptr<Inventory::Card> card = system->card(1);
   std::uint32_t v = 0;
};

struct MirrorRttFloor : RowTraits {
   static constexpr std::uint64_t counted = 0;
   static constexpr std::int64_t iterations = 5000;
   static constexpr bool realTime = true;
   MirrorRttFloor() {
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
      pid = ::fork();
      if (pid == 0) {
         ::close(fds[0]);
         char rec[24];
         while (::read(fds[1], rec, sizeof rec) == sizeof rec) (void)!::write(fds[1], rec, sizeof rec);
         std::_Exit(0);
      }
      ::close(fds[1]);
   }
   void once() {
      (void)!::write(fds[0], rec, sizeof rec);
      if (::read(fds[0], rec, sizeof rec) == sizeof rec) ++answered;
      ++asked;
   }
   char const* finish() {
      ::close(fds[0]);
      ::waitpid(pid, nullptr, 0);
      return answered == asked ? nullptr : "no answer";
   }
   int fds[2] = {-1, -1};
   pid_t pid = -1;
   char rec[24] = {};
   std::uint64_t asked = 0, answered = 0;
};

// One first sync, from publishing to the copy's word that it is complete.
// Timed, the copy is a child process and its start is not timed; counted, both
// ends are here and the copy's teardown is not counted.
void firstSync(Zef::Ptr<Inventory::ModularSystem> const& system, bool& ok) {
   if (mode == Mode::counted) {
      std::unique_ptr<LocalPair> pair;
      {
         Unmeasured setup;
         pair = std::make_unique<LocalPair>();
      }
      pair->start(system, Zef::NboAttrLog::Access::readOnly);
      ok = ok && pair->settle();
      Unmeasured teardown;
      pair.reset();
      return;
   }
   int fds[2], done[2];
   pid_t pid = -1;
   {
      Unmeasured start;
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 || ::pipe(done) != 0) std::abort();
      pid = ::fork();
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
   }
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
      Unmeasured end;
      link.close("done");
      ::close(done[0]);
      ::waitpid(pid, nullptr, 0);
   }
   ok = ok && word == 'y';
}

// Per card, first sync of 1,024 cards.
struct MirrorSync : RowTraits {
   static constexpr std::int64_t items = 1024;
   static constexpr std::uint64_t counted = 3;
   static constexpr std::int64_t iterations = 20;
   static constexpr bool realTime = true;
   MirrorSync() {
      for (std::uint32_t slot = 1; slot <= 1024; ++slot) {
         auto card = system->cardIs(slot);
         card->cardTypeIs("linecard");
         card->serialNumIs("SN12345");
         card->generationIdMarkerIs(slot);
         card->uNumIs(static_cast<std::uint16_t>(slot));
      }
   }
   void once() { firstSync(system, ok); }
   char const* finish() const { return ok ? nullptr : "the copy did not sync"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   bool ok = true;
};

// Per member, first sync of 100,000 port roles: the values of one directory.
struct MirrorRoles : RowTraits {
   static constexpr std::int64_t items = 100000;
   static constexpr std::uint64_t counted = 0;
   static constexpr std::int64_t iterations = 3;
   static constexpr bool realTime = true;
   MirrorRoles() {
      for (int i = 0; i < items; ++i)
         system->portRoleIs(Zef::String8(std::string_view("Ethernet" + std::to_string(i))), "uplink");
   }
   void once() { firstSync(system, ok); }
   char const* finish() const { return ok ? nullptr : "the copy did not sync"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   bool ok = true;
};

// Per entity, first sync of cards with 99 connectors each, both ends: a tree
// of 1,000 entities against one of 100,000, counted as well as timed, so that
// a cost that grows with the tree shows.
template <std::uint32_t Cards>
struct MirrorSyncScale : RowTraits {
   static constexpr std::int64_t items = std::int64_t{Cards} * 100;
   static constexpr std::uint64_t counted = Cards > 100 ? 1 : 10;
   static constexpr std::int64_t iterations = Cards > 100 ? 3 : 30;
   static constexpr bool realTime = true;
   MirrorSyncScale() {
      for (std::uint32_t slot = 1; slot <= Cards; ++slot) {
         auto card = system->cardIs(slot);
         card->cardTypeIs("linecard");
         for (std::uint32_t n = 1; n <= 99; ++n) card->connectorIs(n);
      }
   }
   void once() { firstSync(system, ok); }
   char const* finish() const { return ok ? nullptr : "the copy did not sync"; }
   Zef::Ptr<Inventory::ModularSystem> system = Inventory::modularSystemFactory("bench");
   bool ok = true;
};

void rows(Rows& r) {
   r.add<NotifyFloor>("notify1/floor", 1);
   r.add<NotifySystem>("notify1/ours", 1);
   r.add<NotifyFloor>("notify8/floor", 8);
   r.add<NotifySystem>("notify8/ours", 8);
   r.add<NotifyFloor>("notify8_card/floor", 8);
   r.add<NotifyCard>("notify8_card/ours", 8);
   r.add<LookupFloor>("lookup/floor");
   r.add<LookupCards>("lookup/ours");
   r.add<LookupStrFloor>("lookup_str/floor");
   r.add<LookupStr>("lookup_str/ours");
   r.add<LookupTextFloor>("lookup_text/floor");
   r.add<LookupText>("lookup_text/ours");
   r.add<TypedGet>("reflect_get/floor");
   r.add<ReflectGet>("reflect_get/ours");
   r.add<TypedSet>("reflect_set/floor");
   r.add<ReflectSet>("reflect_set/ours");
   r.add<MirrorUpdateFloor>("mirror_update/floor");
   r.add<MirrorUpdate>("mirror_update/ours");
   r.add<MirrorRttFloor>("mirror_rtt/floor");
   r.add<MirrorRtt>("mirror_rtt/ours");
   r.add<MirrorSyncFloor>("mirror_sync/floor");
   r.add<MirrorSync>("mirror_sync/ours");
   r.add<MirrorRoles>("mirror_roles/ours");
   r.add<MirrorSyncScale<10>>("mirror_sync_scale/floor");
   r.add<MirrorSyncScale<1000>>("mirror_sync_scale/ours");
}

// The rows of the summaries. Each names the row whose floor it is compared
// with (nullptr: no floor does like work), and says whether its timed ratio
// means anything: a round trip's time is the two processes' wake-ups, which
// vary from run to run by more than the work that differs. A counted row has
// a limit in instructions per item, above which scripts/bench.sh fails the
// run, and may have a target, the figure it is meant to reach (0: none). The
// times are not checked: on a loaded machine they do not repeat.
struct Target {
   char const* name;
   char const* floor;
   bool ratio;
   unsigned limit;
   unsigned target;
};
constexpr Target targets[] = {
    {"notify1", "notify1", true, 96, 100},
    {"notify8", "notify8", true, 452, 430},
    {"notify8_card", "notify8_card", true, 452, 0},
    {"lookup", "lookup", true, 83, 0},
    {"lookup_str", "lookup_str", true, 146, 0},
    {"lookup_text", "lookup_text", true, 477, 0},
    {"reflect_get", "reflect_get", true, 413, 400},
    {"reflect_set", "reflect_set", true, 542, 500},
    {"mirror_update", "mirror_update", true, 1132, 900},
    {"mirror_rtt", "mirror_rtt", false, 0, 0},
    {"mirror_sync", "mirror_sync", true, 18609, 18000},
    {"mirror_roles", nullptr, false, 0, 0},
    {"mirror_sync_scale", "mirror_sync_scale", true, 8920, 0},
};

// Collects the medians and prints the summary table last.
class Summary : public benchmark::ConsoleReporter {
public:
   void ReportRuns(std::vector<Run> const& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (auto const& r : runs) {
         if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
         if (r.error_occurred) failed = true;
         std::string name = r.run_name.function_name;
         double perItem = r.GetAdjustedRealTime();
         auto it = r.counters.find("items_per_second");
         if (it != r.counters.end() && it->second.value > 0) perItem = 1e9 / it->second.value;
         median_[name] = perItem;
      }
   }
   void Finalize() override {
      ConsoleReporter::Finalize();
      std::printf("\nname ours floor ratio\n");
      for (Target const& row : targets) {
         auto ours = median_.find(std::string(row.name) + "/ours");
         if (ours == median_.end()) continue;
         auto floor = row.floor ? median_.find(std::string(row.floor) + "/floor") : median_.end();
         std::printf("%s %.1f", row.name, ours->second);
         if (floor == median_.end()) {
            std::printf(" - -\n");
         } else if (!row.ratio) {
            std::printf(" %.1f -\n", floor->second);
         } else {
            std::printf(" %.1f %.2f\n", floor->second, ours->second / floor->second);
         }
      }
   }

private:
   std::map<std::string, double> median_;
};

// What an idle owner link keeps on the heap, measured through Link over a
// socket with the copy in another process, once the owner has nothing left to
// write or to read: the link itself and each entity after a first copy of a
// tree of 1,024 cards, and each entity added once the copy had synced.
struct IdleCost {
   std::int64_t link, firstCopy, added;
};

// Pumps the owner until it has written everything and nothing more arrives.
void quiet(Zef::NboAttrLog::Link& link) {
   for (int quietRounds = 0; link.isOpen() && quietRounds < 3;) {
      pollfd p{link.fd(), static_cast<short>(POLLIN | (link.wantsWrite() ? POLLOUT : 0)), 0};
      bool const busy = ::poll(&p, 1, 20) > 0 || link.wantsWrite();
      link.pump();
      quietRounds = busy ? 0 : quietRounds + 1;
   }
}

// Cards with a type and one connector, in slots from..to.
void addCards(Inventory::ModularSystem& s, std::uint32_t from, std::uint32_t to) {
   for (std::uint32_t slot = from; slot <= to; ++slot) {
      auto card = s.cardIs(slot);
      card->cardTypeIs("linecard");
      card->connectorIs(1);
   }
}

IdleCost idleCost() {
   constexpr std::uint32_t cards = 1024, half = cards / 2;
   struct Measured {
      std::int64_t bytes = 0;
      std::size_t entities = 0;
   };
   auto firstCopy = [](Zef::Ptr<Inventory::ModularSystem> const& system, auto after) {
      Measured m;
      Counting c;
      std::int64_t const before = liveBytes;
      {
         Peer peer(system, Zef::NboAttrLog::Access::readOnly, false);
         quiet(*peer.link);
         m.bytes = liveBytes - before;
         m.entities = Zef::NboAttrLog::LinkSession::of(*peer.link)->adapters();
         after(peer, m);
         peer.finish();
      }
      return m;
   };
   // A first copy of half the cards, then the other half added once the copy
   // has synced; and a first copy of them all. Both ways cover the same range
   // of entities, so that the tables grow alike in both.
   auto tree = Inventory::modularSystemFactory("idle");
   addCards(*tree, 1, half);
   Measured added;
   Measured const halfCopy = firstCopy(tree, [&](Peer& peer, Measured const& m) {
      std::int64_t const before = liveBytes;
      addCards(*tree, half + 1, cards);
      quiet(*peer.link);
      added = {liveBytes - before, Zef::NboAttrLog::LinkSession::of(*peer.link)->adapters() - m.entities};
   });
   Measured const fullCopy = firstCopy(tree, [](Peer&, Measured const&) {});
   {  // what the added cards themselves take, where no link sees them
      auto alone = Inventory::modularSystemFactory("alone");
      addCards(*alone, 1, half);
      Counting c;
      std::int64_t const before = liveBytes;
      addCards(*alone, half + 1, cards);
      added.bytes -= liveBytes - before;
   }
   // What grows with the tree is the entities' cost; what is left of the
   // whole copy once that is taken away is the link's.
   std::int64_t const perEntity =
       (fullCopy.bytes - halfCopy.bytes) / static_cast<std::int64_t>(fullCopy.entities - halfCopy.entities);
   return {fullCopy.bytes - perEntity * static_cast<std::int64_t>(fullCopy.entities), perEntity,
           added.bytes / static_cast<std::int64_t>(added.entities)};
}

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
   move();
   std::size_t changeCalls = 0;
   for (std::uint32_t i = 1; i <= 3; ++i) {  // warm the buffers, then count
      Counting c;
      system->generationIdMarkerIs(i * 1000);
      move();
      changeCalls = heapCalls;
   }
   IdleCost const idle = idleCost();
   std::printf(
       "memory: empty card %zu bytes (limit 1024); per idle link %lld bytes; per entity per idle link %lld "
       "bytes after a first copy, %lld once synced (target 160); allocations per integer change sent and "
       "applied: %zu\n",
       cardBytes, static_cast<long long>(idle.link), static_cast<long long>(idle.firstCopy),
       static_cast<long long>(idle.added), changeCalls);
}

}  // namespace

// With --instructions[=quick], runs the counted rows under callgrind; else the
// timed rows under Google Benchmark, after the memory figures.
int main(int argc, char** argv) {
   std::string const first = argc > 1 ? argv[1] : "";
   if (first.rfind("--instructions", 0) == 0) {
      if (!RUNNING_ON_VALGRIND) {
         std::fprintf(stderr,
                      "--instructions runs under callgrind (valgrind's headers are needed to build it): "
                      "use scripts/bench.sh --instructions\n");
         return 2;
      }
      mode = Mode::counted;
      Rows r(first == "--instructions=quick");
      rows(r);
      // `row NAME FLOOR LIMIT TARGET`, "-" for what a row has not.
      auto figure = [](unsigned n) { return n ? std::to_string(n) : std::string("-"); };
      for (Target const& t : targets)
         std::printf("row %s %s %s %s\n", t.name, t.floor ? t.floor : "-", figure(t.limit).c_str(),
                     figure(t.target).c_str());
      return failed ? 1 : 0;
   }
   benchmark::Initialize(&argc, argv);
   memory();
   Rows r(false);
   rows(r);
   Summary summary;
   benchmark::RunSpecifiedBenchmarks(&summary);
   benchmark::Shutdown();
   return failed ? 1 : 0;
}
