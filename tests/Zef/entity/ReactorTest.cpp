#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Zef/entity/Attribute.h>
#include <Zef/entity/Entity.h>

namespace {

// A small entity with one announced scalar.
class Thing : public Zef::Entity {
public:
   class NotifieeConst;
   struct Attr;
   explicit Thing(Zef::Name n, int* deaths = nullptr) : Entity(std::move(n)), deaths_(deaths) {}
   ~Thing() override {
      if (deaths_) ++*deaths_;
   }
   int level() const { return level_; }
   void levelIs(int v);

private:
   int level_ = 0;
   int* deaths_;
};

class Thing::NotifieeConst : public Zef::NotifieeFor<Thing, Zef::Entity::NotifieeConst> {
public:
   virtual void onLevel() {}
};

struct Thing::Attr {
   static constexpr Zef::Scalar<&Thing::level_, &Thing::NotifieeConst::onLevel> level{{258, "level"}};
};

void Thing::levelIs(int v) { Zef::set(*this, Attr::level, v); }

class Other : public Zef::Entity {
public:
   explicit Other(Zef::Name n) : Entity(std::move(n)) {}
};

using Log = std::vector<std::string>;

struct Recorder : Thing::NotifieeConst {
   Recorder(Log* log, std::string tag, bool stream = false)
       : log_(log), tag_(std::move(tag)), stream_(stream) {}
   void onLevel() override {
      log_->push_back(tag_);
      if (action) action();
   }
   void onNotificationException(Zef::AttributeId id) override {
      log_->push_back(tag_ + "!" + std::to_string(id));
      if (rethrow) throw std::runtime_error("from the exception hook");
   }
   void onZeroReferences() override {
      log_->push_back(tag_ + ":zero");
      if (zeroAction) zeroAction();
   }
   bool isStreamAdapter() const override { return stream_; }
   Log* log_;
   std::string tag_;
   bool stream_;
   bool rethrow = false;
   std::function<void()> action;
   std::function<void()> zeroAction;
};

Zef::Ptr<Recorder> attach(Zef::Ptr<Thing> const& t, Log* log, std::string tag, bool stream = false,
                          bool weak = true) {
   auto r = Zef::create<Recorder>(log, std::move(tag), stream);
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(t);
   if (weak) r->isWeakReferenceIs(true);
   return r;
}

TEST(Reactors, StreamAdaptersGoFirstOthersKeepRegistrationOrder) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto a = attach(t, &log, "A");
   auto b = attach(t, &log, "B", true);
   auto c = attach(t, &log, "C");
   auto d = attach(t, &log, "D", true);
   EXPECT_EQ(t->reactorCount(), 4u);
   EXPECT_EQ(t->reactorListVersion(), 4u);
   t->levelIs(1);
   EXPECT_EQ(log, (Log{"D", "B", "A", "C"}));
   // Registering twice links once.
   a->isRegisteredNotifieeIs(true);
   EXPECT_EQ(t->reactorCount(), 4u);
}

TEST(Reactors, WeakReactorsDoNotCountTheirNotifier) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto r = attach(t, &log, "R");
   EXPECT_EQ(t->references(), 1u);
   r->notifierIs(nullptr);
   EXPECT_EQ(t->references(), 1u);
   EXPECT_EQ(t->reactorCount(), 0u);
   r->notifierIs(t);  // still flagged: linked again
   EXPECT_EQ(t->reactorCount(), 1u);
   EXPECT_TRUE(r->name() == "t");
}

TEST(Reactors, NotifierOfAnotherClassCountsAsNone) {
   auto t = Zef::create<Thing>("t");
   auto o = Zef::create<Other>("o");
   Log log;
   auto r = attach(t, &log, "R");
   r->notifierIs(o);
   EXPECT_EQ(r->zefNotifier(), nullptr);
   EXPECT_EQ(t->reactorCount(), 0u);
   EXPECT_EQ(o->reactorCount(), 0u);
   EXPECT_TRUE(r->name().empty());
}

TEST(Reactors, HandlerExceptionGoesToThatReactorAndOthersStillHear) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto a = attach(t, &log, "A");
   auto b = attach(t, &log, "B");
   a->action = [] { throw std::runtime_error("no"); };
   t->levelIs(2);
   EXPECT_EQ(log, (Log{"A", "A!258", "B"}));
   EXPECT_EQ(t->level(), 2);
}

TEST(Reactors, ExceptionFromTheHookLeavesTheSetterButTheChangeStays) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto a = attach(t, &log, "A");
   a->action = [] { throw std::runtime_error("no"); };
   a->rethrow = true;
   EXPECT_THROW(t->levelIs(3), std::runtime_error);
   EXPECT_EQ(t->level(), 3);
   EXPECT_EQ(t->changeCount(), 1u);
}

TEST(Reactors, ReactorReleasedDuringAnnouncementIsSkipped) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto a = attach(t, &log, "A");
   auto b = attach(t, &log, "B");
   auto c = attach(t, &log, "C");
   Recorder* raw = b.ptr();
   Zef::Ptr<Recorder> late;
   a->action = [&] {
      raw->isRegisteredNotifieeIs(false);
      b = nullptr;                       // only the snapshot holds it now
      c->isRegisteredNotifieeIs(false);  // unregistered but still held: still called
      late = attach(t, &log, "late");    // registered meanwhile: not called now
   };
   t->levelIs(1);
   EXPECT_EQ(log, (Log{"A", "C"}));
}

// Lists longer than a snapshot keeps in place: every reactor hears in order,
// also when one announcement runs inside another, and a handler's exception
// that leaves the setter gives back every reference the snapshot took.
TEST(Reactors, LongListsHearInOrderNestedAndAfterAnEscapingException) {
   auto outer = Zef::create<Thing>("outer");
   auto inner = Zef::create<Thing>("inner");
   Log log;
   std::vector<Zef::Ptr<Recorder>> outers, inners;
   Log expected;
   for (int i = 0; i < 12; ++i) outers.push_back(attach(outer, &log, "o" + std::to_string(i)));
   for (int i = 0; i < 10; ++i) inners.push_back(attach(inner, &log, "i" + std::to_string(i)));
   outers[1]->action = [&] { inner->levelIs(inner->level() + 1); };
   for (int round = 1; round <= 2; ++round) {
      log.clear();
      outer->levelIs(round);
      expected = {"o0", "o1"};
      for (int i = 0; i < 10; ++i) expected.push_back("i" + std::to_string(i));
      for (int i = 2; i < 12; ++i) expected.push_back("o" + std::to_string(i));
      EXPECT_EQ(log, expected) << "round " << round;
   }
   outers[3]->action = [] { throw std::runtime_error("no"); };
   outers[3]->rethrow = true;
   EXPECT_THROW(outer->levelIs(3), std::runtime_error);
   for (auto const& r : outers) EXPECT_EQ(r->references(), 1u) << r->tag_;
   for (auto const& r : inners) EXPECT_EQ(r->references(), 1u) << r->tag_;
}

TEST(Reactors, SwitchedOffReactorIsRegisteredAgainAtTheTail) {
   auto t = Zef::create<Thing>("t");
   Log log;
   auto a = attach(t, &log, "A");
   auto b = attach(t, &log, "B");
   a->hasNotificationActiveIs(false);
   EXPECT_FALSE(a->isRegisteredNotifiee());
   EXPECT_EQ(t->reactorCount(), 1u);
   a->hasNotificationActiveIs(true);
   t->levelIs(1);
   EXPECT_EQ(log, (Log{"B", "A"}));
}

// When an entity dies, every reactor that observed it loses its notifier:
// registered, never registered, or switched off.
TEST(Reactors, DyingEntityClearsEveryWeakNotifier) {
   int deaths = 0;
   auto t = Zef::create<Thing>("t", &deaths);
   Log log;
   auto registered = attach(t, &log, "R");
   auto off = attach(t, &log, "O");
   off->hasNotificationActiveIs(false);
   auto never = Zef::create<Recorder>(&log, "N");
   never->notifierIs(t);
   never->isWeakReferenceIs(true);
   t = nullptr;
   EXPECT_EQ(deaths, 1);
   EXPECT_EQ(registered->zefNotifier(), nullptr);
   EXPECT_EQ(off->zefNotifier(), nullptr);
   EXPECT_EQ(never->zefNotifier(), nullptr);
   // Changing them afterwards touches nothing that is gone.
   registered->isRegisteredNotifieeIs(false);
   off->hasNotificationActiveIs(true);
   never->notifierIs(nullptr);
}

TEST(Reactors, UnregisteringInsideZeroReferencesDestroysOnce) {
   int deaths = 0;
   auto t = Zef::create<Thing>("t", &deaths);
   Log log;
   auto r = attach(t, &log, "R");
   r->zeroAction = [&] { r->hasNotificationActiveIs(false); };
   t = nullptr;
   EXPECT_EQ(deaths, 1);
   EXPECT_EQ(log, (Log{"R:zero"}));
}

TEST(Reactors, ZeroReferenceHookMayKeepTheEntity) {
   int deaths = 0;
   Zef::Ptr<Thing> keeper;
   auto t = Zef::create<Thing>("t", &deaths);
   Log log;
   auto r = attach(t, &log, "R");
   Thing* raw = t.ptr();
   r->zeroAction = [&] { keeper = raw; };
   t = nullptr;
   EXPECT_EQ(deaths, 0);
   r->zeroAction = nullptr;
   keeper = nullptr;
   EXPECT_EQ(deaths, 1);
}

// A reactor that keeps the entity in its zero-reference hook is the last to
// hear of it: the entity lives on, and those after it are not told.
TEST(Reactors, ReactorsAfterOneThatKeepsTheEntityAreNotToldOfZeroReferences) {
   int deaths = 0;
   Zef::Ptr<Thing> keeper;
   auto t = Zef::create<Thing>("t", &deaths);
   Log log;
   auto after = attach(t, &log, "after");
   auto keeps = attach(t, &log, "keeps", true);
   Thing* raw = t.ptr();
   keeps->zeroAction = [&] { keeper = raw; };
   t = nullptr;
   EXPECT_EQ(deaths, 0);
   EXPECT_EQ(log, (Log{"keeps:zero"}));
   keeps->zeroAction = nullptr;
   keeper = nullptr;
   EXPECT_EQ(deaths, 1);
   EXPECT_EQ(log, (Log{"keeps:zero", "keeps:zero", "after:zero"}));
}

TEST(Reactors, ExceptionsFromTheHookDuringReleaseAreDropped) {
   int deaths = 0;
   auto t = Zef::create<Thing>("t", &deaths);
   Log log;
   auto r = attach(t, &log, "R");
   r->zeroAction = [] { throw std::runtime_error("no"); };
   r->rethrow = true;
   t = nullptr;  // must not end the process
   EXPECT_EQ(deaths, 1);
}

TEST(Reactors, DestroyedReactorLeavesTheList) {
   auto t = Zef::create<Thing>("t");
   Log log;
   {
      auto a = attach(t, &log, "A");
      auto b = attach(t, &log, "B");
      EXPECT_EQ(t->reactorCount(), 2u);
   }
   EXPECT_EQ(t->reactorCount(), 0u);
   t->levelIs(4);
   EXPECT_TRUE(log.empty());
}

// An entity or a reactor that a Ptr takes from new is owned by that Ptr: it
// goes with its last reference, and hears and is heard like one from create.
TEST(Lifetimes, EntityAndReactorMadeWithNewGoWithTheirLastReference) {
   struct CountedRecorder : Recorder {
      CountedRecorder(Log* log, int* deaths) : Recorder(log, "N"), deaths_(deaths) {}
      ~CountedRecorder() override { ++*deaths_; }
      int* deaths_;
   };
   int entityDeaths = 0;
   int reactorDeaths = 0;
   Log log;
   Zef::Ptr<Thing> t(new Thing("t", &entityDeaths));
   Zef::Ptr<CountedRecorder> r(new CountedRecorder(&log, &reactorDeaths));
   EXPECT_EQ(t->countWord(), 1u);
   r->isRegisteredNotifieeIs(true);
   r->notifierIs(t);  // a counted hold on the entity
   Zef::Ptr<Thing> second = t;
   t = nullptr;
   second->levelIs(3);
   EXPECT_EQ(log, Log{"N"});
   second = nullptr;  // the reactor still holds the entity
   EXPECT_EQ(entityDeaths, 0);
   r = nullptr;  // the reactor goes, and with it the last hold on the entity
   EXPECT_EQ(reactorDeaths, 1);
   EXPECT_EQ(entityDeaths, 1);
}

TEST(Lifetimes, ObjectMadeWithCreateIsPinnedOnlyWhileBeingBuilt) {
   // Its constructor takes a reference to itself and drops it again.
   struct SelfHolding : Thing {
      explicit SelfHolding(int* deaths) : Thing("s", deaths) { Zef::Ptr<Thing> self(this); }
   };
   int deaths = 0;
   auto made = Zef::create<SelfHolding>(&deaths);
   EXPECT_EQ(deaths, 0);
   EXPECT_EQ(made->countWord(), 1u);  // no pin left behind
   // A plain object made inside the constructor of a created one is not pinned.
   struct Maker : Thing {
      Maker() : Thing("m"), inner(new Thing("i")) {}
      Zef::Ptr<Thing> inner;
   };
   auto maker = Zef::create<Maker>();
   EXPECT_EQ(maker->countWord(), 1u);
   EXPECT_EQ(maker->inner->countWord(), 1u);
   made = nullptr;
   EXPECT_EQ(deaths, 1);
}

}  // namespace
