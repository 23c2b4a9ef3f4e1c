// With thread-safe pointers on, counts shared between threads stay exact:
// objects and texts copied and dropped from several threads at once are
// released exactly once, by whichever thread drops the last reference.
// scripts/tsan.sh runs this under the thread sanitizer.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include <Zef/core/Ptr.h>
#include <Zef/core/String.h>
#include <Zef/dir/Dir.h>

namespace {

constexpr int threadCount = 8;
constexpr int rounds = 20000;
constexpr int objectCount = 32;

std::array<std::atomic<int>, objectCount> destroyed;

class Counted : public Zef::PtrInterface {
public:
   explicit Counted(int index) : index_(index) {}

protected:
   ~Counted() override { ++destroyed[static_cast<std::size_t>(index_)]; }

private:
   int index_;
};

class CountedDir : public Zef::Dir {
public:
   CountedDir(Zef::Name name, int index) : Dir(std::move(name)), index_(index) {}

protected:
   ~CountedDir() override { ++destroyed[static_cast<std::size_t>(index_)]; }

private:
   int index_;
};

// Turns thread-safe pointers on for a scope.
struct ThreadSafePointers {
   bool const was = Zef::VFPtrInterface::enableThreadSafePointers;
   ThreadSafePointers() { Zef::VFPtrInterface::enableThreadSafePointers = true; }
   ~ThreadSafePointers() { Zef::VFPtrInterface::enableThreadSafePointers = was; }
};

// Each thread starts with its own copies of all the values, then copies,
// moves and drops them in a different order from the others, overwriting
// some of its copies with others as it goes, until `done` returns.
template <class V, class Done>
void churn(std::vector<V>& values, Done done) {
   std::vector<std::thread> pool;
   std::atomic<int> ready{0};
   for (int t = 0; t < threadCount; ++t) {
      pool.emplace_back([&values, &ready, t] {
         std::vector<V> mine(values);
         ready.fetch_add(1);
         while (ready.load() < threadCount + 1) std::this_thread::yield();
         for (int r = 0; r < rounds; ++r) {
            std::size_t const from = static_cast<std::size_t>(r * (t + 1) + t) % mine.size();
            V copy = mine[from];
            V moved = std::move(copy);
            mine[static_cast<std::size_t>(r) % mine.size()] = moved;
         }
      });
   }
   while (ready.load() < threadCount) std::this_thread::yield();
   done();
   ready.fetch_add(1);
   for (auto& thread : pool) thread.join();
}

template <class T, class Make>
void eachReleasedOnce(Make make) {
   ThreadSafePointers on;
   for (auto& d : destroyed) d = 0;
   std::vector<Zef::Ptr<T>> objects;
   for (int i = 0; i < objectCount; ++i) objects.push_back(make(i));
   // The last references are the threads' own: they release the objects.
   churn(objects, [&] { objects.clear(); });
   for (int i = 0; i < objectCount; ++i) EXPECT_EQ(destroyed[static_cast<std::size_t>(i)], 1) << i;
}

TEST(ThreadSafeCounts, CountedObjectsAreReleasedOnce) {
   eachReleasedOnce<Counted>([](int i) { return Zef::create<Counted>(i); });
}

TEST(ThreadSafeCounts, EntitiesAreReleasedOnce) {
   eachReleasedOnce<CountedDir>([](int i) { return Zef::create<CountedDir>(Zef::Name("d"), i); });
}

TEST(ThreadSafeCounts, StringCountsStayExact) {
   ThreadSafePointers on;
   std::vector<Zef::String8> texts{Zef::String8()};
   for (int i = 1; i < objectCount; ++i) texts.emplace_back(std::string(static_cast<std::size_t>(i), 'x'));
   std::uint32_t const emptyBefore = texts[0].textData()->references();
   churn(texts, [] {});
   // Only the vector holds each text again; the shared empty text is back where it was.
   EXPECT_EQ(texts[0].textData()->references(), emptyBefore);
   for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_EQ(texts[i].textData()->references(), 1u) << i;
   // And texts whose last references the threads hold are freed by them.
   churn(texts, [&] { texts.clear(); });
}

}  // namespace
