// Every delivery schedule of a few writes at two ends: for each case, the
// owner's and the copy's programs make their writes in order, and the
// schedule decides, step by step, which end writes next, which end runs its
// flow-outs, and which end's next frame travels, whole or cut in two (its
// rest travelling later, as a later step). Both ends keep the smallest
// output, so that a run that finds no room stops where it is. Every order of
// these steps is tried, save those that only swap two steps of different
// ends that touch nothing in common. Then the link must go quiet with both
// ends open and equal; with a writable copy, every attribute and member that
// one end's program wrote alone must hold that program's last value at both
// ends, and every entity a program named must still be one entity at both
// (a fresh write into it at either end reaches the other); and a read-only
// copy must have sent nothing but its greeting and the frame that says it is
// synced (and, brought up to date by a remount, equal its owner).
//
// Usage: schedules [FIRST_CASE COUNT [CUTS]]   (prints each case's count of
// schedules and the first failing ones; CUTS, 1 by default, is how many
// frames one schedule may cut). A schedule is shown as its steps: ow and cw
// the owner's or the copy's next write, of and cf a run of its flow-outs, os
// and cs what its output holds sent whole, ox and cx sent up to the middle of
// its last frame.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Cases.h"

namespace {

using namespace Soak;
using Zef::NboAttrLog::Access;
using Zef::NboAttrLog::Kind;
using Program = std::function<void(Inv::ModularSystem&)>;

struct Case {
   char const* what;
   Access access;
   bool smallest;               // both outputs hold one run at a time; else the usual room
   int cuts;                    // the most frames one schedule cuts
   std::vector<Program> owner;  // the owner's program: its writes, in order
   std::vector<Program> copy;   // the copy's
   Program setup = nullptr;  // what the owner's tree holds besides the starting tree, before it is published
};

// ---- The tree every case starts from.

Zef::String8 text(std::string_view s) { return Zef::String8(s); }

Zef::Ptr<Inv::ModularSystem> startingTree() {
   auto s = Inv::modularSystemFactory("sched");
   auto chassis = s->chassisIs("chassis0");
   chassis->componentIs("chassisComp", nullptr);
   chassis->fanTraySlotIs(1);
   for (std::uint32_t i = 1; i <= 2; ++i) chassis->cardSlotIs(i)->fanTraySlotIs(0, chassis->fanTraySlot(1));
   auto plane = chassis->cardplaneIs("plane0");
   for (std::uint32_t i = 1; i <= 2; ++i) plane->pairedConnectorIs(Inv::PlaneConnectorId(i, 1));
   for (std::uint32_t i = 1; i <= 3; ++i) s->cardIs(i)->slotDescIs(chassis->cardSlot(1 + (i - 1) % 2));
   s->card(3)->componentIs("comp0", nullptr)->subdirIs("sub1");
   for (char const* k : {"p0", "p1", "p2"}) s->portRoleIs(text(k), text("owner"));
   return s;
}

Inv::Cardplane& plane(Inv::ModularSystem& s) { return *s.chassis()->cardplane(); }
Zef::Ptr<Inv::PairedPlaneConnector> paired(Inv::ModularSystem& s, std::uint32_t slot) {
   return plane(s).pairedConnector(Inv::PlaneConnectorId(slot, 1));
}

// More distinct members written than the collection can owe one by one: it
// owes the whole collection.
void portRoleBurst(Inv::ModularSystem& s, char const* prefix) {
   for (int i = 0; i < 80; ++i) s.portRoleIs(text(prefix + std::to_string(i)), text("burst"));
   for (int i = 0; i < 80; ++i) s.portRoleDel(text(prefix + std::to_string(i)));
}

// A chain of directories p/x/y below the chassis's component, each with an
// entry; `held`, given, holds p/x/y and `second` p/x.
void chain(Inv::ModularSystem& s, Zef::Ptr<Zef::Dir>* held = nullptr, Zef::Ptr<Zef::Dir>* second = nullptr) {
   auto p = s.chassis()->component()->subdirIs("p");
   p->entryIs("a", text("p"));
   auto x = p->subdirIs("x");
   x->entryIs("a", text("x"));
   auto y = x->subdirIs("y");
   y->entryIs("a", text("y"));
   if (held) *held = y;
   if (second) *second = x;
}

// The cases, made afresh for each run: a program may hold what it made.
std::vector<Case> cases() {
   auto const held = std::make_shared<Zef::Ptr<Inv::CardSlotDesc>>();
   auto const copyHeld = std::make_shared<Zef::Ptr<Inv::CardSlotDesc>>();
   auto const ownerCard = std::make_shared<Zef::Ptr<Inv::Card>>();
   auto const heldDir = std::make_shared<Zef::Ptr<Zef::Dir>>();
   auto const copyDir = std::make_shared<Zef::Ptr<Zef::Dir>>();
   auto const secondDir = std::make_shared<Zef::Ptr<Zef::Dir>>();
   return {
       {"a fan tray map naming a slot the owner deletes",
        Access::readWrite,
        true,
        1,
        {[](auto& s) { s.chassis()->cardSlotDel(1); }},
        {[](auto& s) { s.chassis()->cardSlot(2)->fanTraySlotIs(1, s.chassis()->cardSlot(1)); }}},
       {"slotDesc naming a slot the owner deletes",
        Access::readWrite,
        true,
        1,
        {[](auto& s) { s.chassis()->cardSlotDel(2); }},
        {[](auto& s) { s.card(1)->slotDescIs(s.chassis()->cardSlot(2)); }}},
       {"a peer naming a connector the owner deletes",
        Access::readWrite,
        true,
        1,
        {[](auto& s) { plane(s).pairedConnectorIs(Inv::PlaneConnectorId(4, 1)); },
         [](auto& s) { plane(s).pairedConnectorDel(Inv::PlaneConnectorId(4, 1)); }},
        {[](auto& s) {
           if (auto k = plane(s).pairedConnector(Inv::PlaneConnectorId(4, 1))) paired(s, 1)->peerIs(k);
        }}},
       {"an entityPtr naming a subdirectory the owner deletes",
        Access::readWrite,
        true,
        1,
        {[](auto& s) { s.card(3)->component()->subdirDel("sub1"); }},
        {[](auto& s) {
           s.chassis()->component()->entityPtrIs("k", s.card(3)->component()->subdir("sub1"));
        }}},
       {"both ends make slot 5, then the owner points card 1 at the one it made and holds",
        Access::readWrite,
        false,
        1,
        {[held](auto& s) { *held = s.chassis()->cardSlotIs(5); },
         [held](auto& s) { s.card(1)->slotDescIs(*held); }},
        {[](auto& s) { s.chassis()->cardSlotIs(5); }}},
       {"the owner makes slot 5 and points card 1 at it in one breath, the copy makes slot 5",
        Access::readWrite,
        false,
        1,
        {[](auto& s) { s.card(1)->slotDescIs(s.chassis()->cardSlotIs(5)); }},
        {[](auto& s) { s.chassis()->cardSlotIs(5); }}},
       {"an entityPtr naming card 5, which both ends make",
        Access::readWrite,
        false,
        1,
        {[](auto& s) { s.chassis()->component()->entityPtrIs("k", s.cardIs(5)); }},
        {[](auto& s) { s.cardIs(5); }}},
       {"a peer naming connector 3/1, which both ends make",
        Access::readWrite,
        false,
        1,
        {[](auto& s) { paired(s, 1)->peerIs(plane(s).pairedConnectorIs(Inv::PlaneConnectorId(3, 1))); }},
        {[](auto& s) { plane(s).pairedConnectorIs(Inv::PlaneConnectorId(3, 1)); }}},
       {"a component both ends make for card 1",
        Access::readWrite,
        false,
        1,
        {[](auto& s) { s.card(1)->componentIs("c", nullptr)->entryIs("k", text("owner")); }},
        {[](auto& s) { s.card(1)->componentIs("c", nullptr); }}},
       {"the owner deletes card 3 and makes it again while the copy names what was below it and card 3",
        Access::readWrite,
        false,
        0,
        {[](auto& s) {
           s.cardDel(3);
           s.cardIs(3);
        }},
        {[](auto& s) {
            if (auto card = s.card(3); card && card->component()) {
               if (auto sub1 = card->component()->subdir("sub1"))
                  s.chassis()->component()->entityPtrIs("k", sub1->subdirIs("sub0"));
            }
         },
         [](auto& s) {
            if (auto card = s.card(3)) card->cardTypeIs(text("copy"));
         }}},
       {"the copy takes slot 2 out, holds it and names it, while the owner holds it, names it and writes it",
        Access::readWrite,
        false,
        1,
        {[held](auto& s) {
            *held = s.chassis()->cardSlot(2);
            s.card(1)->slotDescIs(*held);
         },
         [held](auto&) {
            if (*held) (*held)->descriptionIs(text("owner"));
         }},
        {[copyHeld](auto& s) {
           *copyHeld = s.chassis()->cardSlotDel(2);
           if (*copyHeld) s.card(3)->slotDescIs(*copyHeld);
        }}},
       {"the owner takes the copy's card 5 out, holds it and names it, while the copy names it",
        Access::readWrite,
        false,
        0,
        {[ownerCard](auto& s) { *ownerCard = s.cardDel(5); },
         [ownerCard](auto& s) {
            if (*ownerCard) s.chassis()->component()->entityPtrIs("a", *ownerCard);
         }},
        {[](auto& s) { s.cardIs(5); },
         [](auto& s) {
            if (auto card = s.card(5)) s.chassis()->component()->entityPtrIs("b", card);
         }}},
       {"the owner takes the copy's slot 3 out, holds it and names it, while the copy writes into it",
        Access::readWrite,
        false,
        0,
        {[held](auto& s) { *held = s.chassis()->cardSlotDel(3); },
         [held](auto& s) {
            if (*held) s.card(1)->slotDescIs(*held);
         }},
        {[copyHeld](auto& s) { *copyHeld = s.chassis()->cardSlotIs(3); },
         [copyHeld](auto& s) {
            (*copyHeld)->descriptionIs(text("copy"));
            (*copyHeld)->slotTypeIs(text("copy"));
            (*copyHeld)->fanTraySlotIs(0, s.chassis()->fanTraySlot(1));
         }}},
       {"the owner takes the copy's slot 3 out, holds it and names it, while the copy writes into it and "
        "lets it go",
        Access::readWrite,
        false,
        0,
        {[held](auto& s) { *held = s.chassis()->cardSlotDel(3); },
         [held](auto& s) {
            if (*held) s.card(1)->slotDescIs(*held);
         }},
        {[copyHeld](auto& s) { *copyHeld = s.chassis()->cardSlotIs(3); },
         [copyHeld](auto&) {
            (*copyHeld)->slotTypeIs(text("copy"));
            *copyHeld = nullptr;
         }}},
       {"the owner takes the copy's directory out, holds it and names it, while the copy writes below it",
        Access::readWrite,
        false,
        0,
        {[heldDir](auto& s) { *heldDir = s.chassis()->component()->subdirDel("p"); },
         [heldDir](auto& s) {
            if (*heldDir) s.chassis()->component()->entityPtrIs("k", *heldDir);
         }},
        {[copyDir](auto& s) {
            *copyDir = s.chassis()->component()->subdirIs("p")->subdirIs("x");
            (*copyDir)->entryIs("a", text("before"));
         },
         [copyDir](auto&) { (*copyDir)->entryIs("e", text("copy")); }}},
       {"the copy takes the owner's new directory out while its entries are on their way, holds it and names "
        "it",
        Access::readWrite,
        false,
        1,
        {[heldDir](auto& s) {
           *heldDir = s.chassis()->component()->subdirIs("p");
           (*heldDir)->entryIs("a", text("owner"));
        }},
        {[copyDir](auto& s) { *copyDir = s.chassis()->component()->subdirDel("p"); },
         [copyDir](auto& s) {
            if (*copyDir) s.chassis()->component()->entityPtrIs("k", *copyDir);
         }}},
       {"both ends take directory p out, hold it, name it and write into it",
        Access::readWrite,
        false,
        1,
        {[heldDir](auto& s) {
           auto comp = s.chassis()->component();
           *heldDir = comp->subdirDel("p");
           if (!*heldDir) return;
           comp->entityPtrIs("owner", *heldDir);
           (*heldDir)->entryIs("o", text("owner"));
        }},
        {[copyDir](auto& s) {
           auto comp = s.chassis()->component();
           *copyDir = comp->subdirDel("p");
           if (!*copyDir) return;
           comp->entityPtrIs("copy", *copyDir);
           (*copyDir)->entryIs("c", text("copy"));
        }},
        [](auto& s) { chain(s); }},
       {"both ends take slot 2 out, hold it, name it and write into it",
        Access::readWrite,
        false,
        1,
        {[held](auto& s) {
           *held = s.chassis()->cardSlotDel(2);
           if (!*held) return;
           s.card(1)->slotDescIs(*held);
           (*held)->descriptionIs(text("owner"));
        }},
        {[copyHeld](auto& s) {
           *copyHeld = s.chassis()->cardSlotDel(2);
           if (!*copyHeld) return;
           s.card(3)->slotDescIs(*copyHeld);
           (*copyHeld)->slotTypeIs(text("copy"));
        }}},
       {"the copy takes p out and names p/x/y, p/x and p, while the owner writes into p/x/y and p/x",
        Access::readWrite,
        false,
        1,
        {[heldDir, secondDir](auto&) {
           (*heldDir)->entryIs("o", text("owner"));
           (*secondDir)->entryIs("o", text("owner"));
        }},
        {[](auto& s) {
           auto comp = s.chassis()->component();
           auto p = comp->subdirDel("p");
           if (!p) return;
           comp->entityPtrIs("y", p->subdir("x")->subdir("y"));
           comp->entityPtrIs("x", p->subdir("x"));
           comp->entityPtrIs("p", p);
        }},
        [heldDir, secondDir](auto& s) { chain(s, heldDir.get(), secondDir.get()); }},
       {"the owner takes p/x out, names it and writes into it, while the copy takes p out and names p/x and "
        "p",
        Access::readWrite,
        false,
        0,
        {[heldDir](auto& s) {
            auto comp = s.chassis()->component();
            if (auto p = comp->subdir("p")) *heldDir = p->subdirDel("x");
            if (*heldDir) comp->entityPtrIs("owner", *heldDir);
         },
         [heldDir](auto&) {
            if (*heldDir) (*heldDir)->entryIs("o", text("owner"));
         }},
        {[copyDir](auto& s) {
           auto comp = s.chassis()->component();
           *copyDir = comp->subdirDel("p");
           if (!*copyDir) return;
           if (auto x = (*copyDir)->subdir("x")) comp->entityPtrIs("x", x);
           comp->entityPtrIs("p", *copyDir);
        }},
        [](auto& s) { chain(s); }},
       {"the owner makes q with entries and writes into it later, while the copy takes q out and names it",
        Access::readWrite,
        false,
        1,
        {[heldDir](auto& s) {
            *heldDir = s.chassis()->component()->subdirIs("q");
            (*heldDir)->entryIs("a", text("owner"));
            (*heldDir)->entryIs("b", text("owner"));
         },
         [heldDir](auto&) { (*heldDir)->entryIs("c", text("later")); }},
        {[copyDir](auto& s) {
           auto comp = s.chassis()->component();
           *copyDir = comp->subdirDel("q");
           if (*copyDir) comp->entityPtrIs("k", *copyDir);
        }}},
       {"the owner owes its port roles whole while the copy writes a member",
        Access::readWrite,
        true,
        1,
        {[](auto& s) { portRoleBurst(s, "o"); }},
        {[](auto& s) { s.portRoleIs(text("p0"), text("copy")); }}},
       {"both ends owe their port roles whole, and the copy writes a member",
        Access::readWrite,
        false,
        1,
        {[](auto& s) { portRoleBurst(s, "o"); }},
        {[](auto& s) { portRoleBurst(s, "c"); }, [](auto& s) { s.portRoleIs(text("p1"), text("copy")); }}},
       {"a read-only copy removes card 1 and names what the owner never sent, while the owner sends its "
        "cards "
        "whole",
        Access::readOnly,
        true,
        1,
        {[](auto& s) {
           for (std::uint32_t i = 9; i < 90; ++i) s.cardIs(i);
           for (std::uint32_t i = 9; i < 90; ++i) s.cardDel(i);
        }},
        {[](auto& s) { s.cardDel(1); },
         [](auto& s) {
            s.card(2)->slotDescIs(s.chassis()->cardSlotIs(7));
            s.chassis()->component()->entityPtrIs("local", s.cardIs(8));
         }}},
   };
}

// ---- The steps of a schedule.

enum Step : std::uint8_t {
   ownerWrites,
   copyWrites,
   ownerFlows,
   copyFlows,
   ownerSends,
   ownerCuts,
   copySends,
   copyCuts
};
constexpr int steps = 8;
char const* const stepNames[steps] = {"ow", "cw", "of", "cf", "os", "ox", "cs", "cx"};

// What a step touches: each end's tree (its adapters and dirty state
// included) and its output. A frame that travels is taken from one output
// and applied to the other end, which may answer into its own.
enum Part : std::uint8_t { ownerTree = 1, ownerOut = 2, copyTree = 4, copyOut = 8 };
constexpr std::uint8_t touches[steps] = {ownerTree,
                                         copyTree,
                                         ownerTree | ownerOut,
                                         copyTree | copyOut,
                                         ownerOut | copyTree | copyOut,
                                         ownerOut | copyTree | copyOut,
                                         copyOut | ownerTree | ownerOut,
                                         copyOut | ownerTree | ownerOut};
constexpr bool independent(int a, int b) { return (touches[a] & touches[b]) == 0; }

constexpr std::size_t maxDepth = 48;
int maxCuts =
    1;  // frames cut in one schedule (the third argument)  // beyond, the link is left to go quiet by itself

// One point of the search: the steps it could take, those it sleeps on
// (their orders are tried elsewhere), those already tried, and its choice.
struct Point {
   std::uint8_t enabled = 0;
   std::uint8_t sleeping = 0;
   std::uint8_t tried = 0;
   std::uint8_t chosen = 0;
};

// One run: follows `path` as far as it goes, then takes the first step it
// may at each new point, recording it. Answers the failure, or "".
class Run {
public:
   // At a writable copy, a ledger checks what the ends keep.
   Run(std::uint32_t index, std::vector<Point>& path) : all_(cases()), case_(all_[index]), path_(path) {}

   std::string go() {
      std::string failure;
      root_ = startingTree();
      owner_ = std::make_unique<Session>(Session::Side::owner);
      copy_ = std::make_unique<Session>(Session::Side::copy);
      try {
         if (case_.setup) case_.setup(*root_);
         owner_->publish(root_, case_.access);
         copy_->mount();
         quiet(*owner_, *copy_);
         require(copy_->synced(), "the copy is not synced");
         if (case_.access == Access::readWrite) ledger_ = std::make_unique<Ledger>(*owner_, *copy_);
         if (case_.smallest) {
            owner_->softLimitIs(1);
            copy_->softLimitIs(1);
         }
         bool const complete = schedule();
         if (complete) check();
      } catch (Failure const& f) {
         failure = f.what;
      } catch (std::exception const& e) {
         failure = std::string("exception: ") + e.what();
      }
      ledger_.reset();
      for (Session const* s : {owner_.get(), copy_.get(), remountOwner_.get(), remountCopy_.get()}) {
         if (s) clearReferences(*s);
      }
      Fuzz::clearReferences(root_);
      return failure;
   }

   std::string shown() const {
      std::string s;
      for (Point const& p : path_) s += std::string(stepNames[p.chosen]) + " ";
      return s;
   }

private:
   std::uint8_t enabledSteps() const {
      std::uint8_t e = 0;
      if (ownerNext_ < case_.owner.size()) e |= 1u << ownerWrites;
      if (copyNext_ < case_.copy.size()) e |= 1u << copyWrites;
      if (mayFlow(*owner_, ownerTouched_)) e |= 1u << ownerFlows;
      if (mayFlow(*copy_, copyTouched_)) e |= 1u << copyFlows;
      if (owner_->pendingSize() > 0) {
         e |= 1u << ownerSends;
         if (cuts_ < std::min(maxCuts, case_.cuts) && ownerKinds_.restOfFrame() == 0 &&
             lastFrame(*owner_, 0) > 1)
            e |= 1u << ownerCuts;
      }
      if (copy_->pendingSize() > 0) {
         e |= 1u << copySends;
         if (cuts_ < std::min(maxCuts, case_.cuts) && copyKinds_.restOfFrame() == 0 &&
             lastFrame(*copy_, 0) > 1)
            e |= 1u << copyCuts;
      }
      return e;
   }

   // Whether a flow-out could run: the smallest output has room only while
   // it is empty; with bytes pending, only what was written or received since
   // the last run can have queued one.
   static bool mayFlow(Session const& s, bool touched) {
      if (s.pendingSize() == 0) return s.wantsWrite();
      return s.hasRoom() && touched;
   }

   // The bytes of the last frame that is pending, its part that has not
   // travelled yet; `rest` is what is pending of the frame under way.
   static std::size_t lastFrame(Session const& s, std::size_t rest) {
      std::size_t at = rest, last = rest;
      while (at + 4 <= s.pendingSize()) {
         std::size_t length = 0;
         for (std::size_t i = 0; i < 4; ++i)
            length = (length << 8) | static_cast<unsigned char>(s.pending()[at + i]);
         last = 4 + length;
         at += last;
      }
      return last;
   }

   // Sends n bytes of `from`'s output to the other end.
   void send(bool fromOwner, std::size_t n) {
      Session& from = fromOwner ? *owner_ : *copy_;
      Session& to = fromOwner ? *copy_ : *owner_;
      std::string const bytes(from.pending(), n);
      from.consumed(n);
      FrameKinds& kinds = fromOwner ? ownerKinds_ : copyKinds_;
      std::uint64_t const before = kinds.frames();
      kinds.feed(bytes.data(), n, [&](Kind k) {
         if (!fromOwner && case_.access == Access::readOnly && k != Kind::synced && k != Kind::greeting)
            throw Failure{"a read-only copy sent a frame of kind " + std::to_string(static_cast<int>(k))};
      });
      if (kinds.frames() != before) (fromOwner ? copyTouched_ : ownerTouched_) = true;
      if (ledger_) ledger_->received(fromOwner ? 1 : 0, bytes.data(), n);
      try {
         to.received(bytes.data(), bytes.size());
      } catch (std::exception const& e) {
         throw Failure{std::string(fromOwner ? "copy: " : "owner: ") + e.what()};
      }
   }
   // Sends what is pending, whole, or up to the middle of its last frame.
   void sendAll(bool fromOwner, bool cut) {
      Session const& from = fromOwner ? *owner_ : *copy_;
      std::size_t n = from.pendingSize();
      if (cut) n -= lastFrame(from, (fromOwner ? ownerKinds_ : copyKinds_).restOfFrame()) / 2;
      send(fromOwner, n);
   }

   void take(int step) {
      switch (step) {
         case ownerWrites:
            program([&] { case_.owner[ownerNext_++](*root_); });
            ownerTouched_ = true;
            break;
         case copyWrites:
            program([&] { case_.copy[copyNext_++](*systemOf(*copy_)); });
            copyTouched_ = true;
            break;
         case ownerFlows:
            owner_->flow();
            ownerTouched_ = !owner_->hasRoom();  // it stopped for room, perhaps with work left
            break;
         case copyFlows:
            copy_->flow();
            copyTouched_ = !copy_->hasRoom();
            break;
         case ownerSends:
         case copySends:
            sendAll(step == ownerSends, false);
            break;
         default:
            sendAll(step == ownerCuts, true);
            ++cuts_;
            break;
      }
   }

   // Follows the path, then extends it. Answers false when the new point
   // has only steps whose orders are tried elsewhere.
   bool schedule() {
      for (std::size_t depth = 0; depth < maxDepth; ++depth) {
         std::uint8_t const enabled = enabledSteps();
         if (depth == path_.size()) {
            if (enabled == 0) return true;
            Point p;
            p.enabled = enabled;
            if (depth > 0) {
               Point const& up = path_[depth - 1];
               for (int s = 0; s < steps; ++s) {
                  bool const asleep = ((up.sleeping | up.tried) >> s) & 1u;
                  if (asleep && independent(s, up.chosen)) p.sleeping |= static_cast<std::uint8_t>(1u << s);
               }
            }
            std::uint8_t const open = enabled & ~p.sleeping;
            if (open == 0) return false;
            p.chosen = static_cast<std::uint8_t>(__builtin_ctz(open));
            path_.push_back(p);
         } else {
            require(path_[depth].enabled == enabled, "a replayed schedule went another way");
         }
         take(path_[depth].chosen);
      }
      return true;
   }

   // A write of a program, which a writable copy's ledger hears.
   template <class F>
   void program(F&& write) {
      if (ledger_) {
         ledger_->program(write);
      } else {
         write();
      }
   }

   void drain() {
      for (int step = 0;; ++step) {
         require(step < 200000, "the link does not go quiet");
         owner_->flow();
         copy_->flow();
         bool moved = false;
         for (bool fromOwner : {true, false}) {
            Session const& from = fromOwner ? *owner_ : *copy_;
            if (from.pendingSize() == 0) continue;
            send(fromOwner, from.pendingSize());
            moved = true;
         }
         if (!moved && !owner_->wantsWrite() && !copy_->wantsWrite()) return;
      }
   }

   void check() {
      while (ownerNext_ < case_.owner.size()) take(ownerWrites);
      while (copyNext_ < case_.copy.size()) take(copyWrites);
      drain();
      require(!owner_->closed() && !copy_->closed(), "the link ended");
      if (case_.access == Access::readWrite) {
         same(*root_, *copy_);
         sameIds(*root_, *owner_, *copy_);
         if (ledger_) {
            ledger_->keeps();
            ledger_->staysBound([&] { drain(); });
         }
         return;
      }
      // A read-only copy's own changes stay its own until a remount brings
      // it up to date.
      Zef::Ptr<Zef::Entity> const old = copy_->root();
      owner_->close();
      copy_->close();
      remountOwner_ = std::make_unique<Session>(Session::Side::owner);
      remountCopy_ = std::make_unique<Session>(Session::Side::copy);
      remountOwner_->publish(root_, Access::readOnly);
      remountCopy_->mount(old);
      quiet(*remountOwner_, *remountCopy_);
      same(*root_, *remountCopy_);
   }

   std::vector<Case> const all_;
   Case const& case_;
   std::vector<Point>& path_;
   Zef::Ptr<Inv::ModularSystem> root_;
   std::unique_ptr<Session> owner_, copy_, remountOwner_, remountCopy_;
   std::unique_ptr<Ledger> ledger_;  // what the programs of a writable copy and its owner write
   std::size_t ownerNext_ = 0, copyNext_ = 0;
   int cuts_ = 0;
   bool ownerTouched_ = false, copyTouched_ = false;  // written or received since its last run
   FrameKinds ownerKinds_, copyKinds_;
};

// Every schedule of one case; answers whether all passed.
bool runCase(std::uint32_t index) {
   std::vector<Case> const all = cases();
   Case const& c = all[index];
   auto const start = std::chrono::steady_clock::now();
   std::vector<Point> path;
   std::size_t tried = 0, failed = 0;
   for (;;) {
      Run run(index, path);
      std::string const failure = run.go();
      ++tried;
      if (!failure.empty() && ++failed <= 2)
         std::printf("case %u (%s): schedule %s: %s\n", index, c.what, run.shown().c_str(), failure.c_str());
      // The deepest point with a step left to try.
      while (!path.empty()) {
         Point& p = path.back();
         p.tried |= static_cast<std::uint8_t>(1u << p.chosen);
         std::uint8_t const open = p.enabled & ~p.sleeping & ~p.tried;
         if (open) {
            p.chosen = static_cast<std::uint8_t>(__builtin_ctz(open));
            break;
         }
         path.pop_back();
      }
      if (path.empty()) break;
   }
   double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   std::printf("case %u (%s): %zu schedules, %zu failed, %.1f s\n", index, c.what, tried, failed, seconds);
   std::fflush(stdout);
   return failed == 0;
}

}  // namespace

int main(int argc, char** argv) {
   // With no arguments, every case; a count past the last case stops there.
   auto const all = static_cast<std::uint32_t>(cases().size());
   std::uint32_t const first =
       std::min(all, argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 0);
   std::uint32_t const count =
       std::min(all - first, argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : all);
   if (argc > 3) maxCuts = std::atoi(argv[3]);
   return Soak::runCases("schedules", "case", first, count, runCase, count);
}
