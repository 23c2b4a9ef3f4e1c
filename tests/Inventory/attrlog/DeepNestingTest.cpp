// A peer can make a copy as deep as it likes: chains of subdirectories and of
// peer references arrive through real bytes, and neither printing nor naming
// nor releasing the copy may overflow the stack.

#include <sstream>
#include <string>
#include <vector>

#include <Zef/genericif/TreePrinter.h>

#include "Populated.h"

namespace {

using namespace MirrorTest;

constexpr int depth = 100000;

// Mirrors root to a new copy, has the owner's side taken apart by `unchain`
// (one level at a time, so that the owner's release is not what is tested),
// then drops the copy: its release is the one that must hold.
template <class Root, class Unchain>
void copyThenRelease(Zef::Ptr<Root> root, Unchain unchain) {
   Session owner(Session::Side::owner);
   Session copy(Session::Side::copy);
   owner.publish(root, Access::readOnly);
   copy.mount();
   exchange(owner, copy);
   ASSERT_TRUE(copy.synced());
   ASSERT_EQ(copy.adapters(), owner.adapters());
   ASSERT_GT(copy.adapters(), std::size_t(depth));
   owner.close();
   unchain(*root);
   root = nullptr;
   copy.close();
   Zef::Ptr<Zef::Entity> mirrored = copy.root();
   ASSERT_TRUE(mirrored);
   // The copy's session holds the root as well; the last reference goes now.
   mirrored = nullptr;
}

// Takes a subdirectory chain apart from its deepest level up.
void unchainSubdirs(Zef::Dir& top) {
   std::vector<Zef::Ptr<Zef::Dir>> chain{Zef::Ptr<Zef::Dir>(&top)};
   while (auto next = chain.back()->subdir(Zef::Name("n"))) chain.push_back(next);
   while (chain.size() > 1) {
      chain.pop_back();
      chain.back()->subdirDel(Zef::Name("n"));
   }
}

Zef::Ptr<Zef::Dir> subdirChain(Zef::Ptr<Zef::Dir> top) {
   Zef::Ptr<Zef::Dir> d = top;
   for (int i = 0; i < depth; ++i) d = d->subdirIs(Zef::Name("n"));
   return top;
}

TEST(DeepNesting, SubdirectoriesOfADomainAreReleased) {
   auto domain = Zef::create<Inventory::StandbyDomain>(Zef::Name("standby"));
   subdirChain(domain);
   copyThenRelease(domain, [](Inventory::StandbyDomain& d) { unchainSubdirs(d); });
}

TEST(DeepNesting, SubdirectoriesOfAComponentDirectoryAreReleased) {
   auto system = Inventory::modularSystemFactory(Zef::Name("sys"));
   subdirChain(system->cardIs(1)->componentIs(Zef::Name("component"), nullptr));
   copyThenRelease(system, [](Inventory::ModularSystem& s) { unchainSubdirs(*s.card(1)->component()); });
}

// Connectors outside the tree, each the peer of the one before: every one
// arrives as an orphan, and after the link ends only the chain holds them.
TEST(DeepNesting, PeerReferenceChainsAreReleased) {
   using Inventory::PairedPlaneConnector;
   using Inventory::PlaneConnectorId;
   auto system = Inventory::modularSystemFactory(Zef::Name("sys"));
   Zef::Ptr<PairedPlaneConnector> at = system->chassisIs(Zef::Name("chassis"))
                                           ->cardplaneIs(Zef::Name("plane"))
                                           ->pairedConnectorIs(PlaneConnectorId(1, 1));
   for (int i = 0; i < depth; ++i) {
      auto next = Zef::create<PairedPlaneConnector>(PlaneConnectorId(2, 1));
      at->peerIs(next);
      at = next;
   }
   at = nullptr;
   copyThenRelease(system, [](Inventory::ModularSystem& s) {
      Zef::Ptr<Inventory::PlaneConnector> next =
          s.chassis()->cardplane()->pairedConnector(PlaneConnectorId(1, 1));
      while (auto p = Zef::dynamicPtrCast<PairedPlaneConnector>(next)) {
         next = p->peer();
         p->peerIs(nullptr);
      }
   });
}

// Both ends print a deep tree the same, and name its deepest entity by its
// whole path.
TEST(DeepNesting, ADeepCopyIsPrintedAndItsDeepestEntityNamed) {
   auto domain = Zef::create<Inventory::StandbyDomain>(Zef::Name("standby"));
   subdirChain(domain);
   Pair<Inventory::StandbyDomain> p(domain);
   p.sync();
   auto copy = p.mirrored();
   ASSERT_TRUE(copy);
   Zef::TreeOptions options;
   options.indent = 0;
   options.skipDefaults = true;
   std::string printed[2];
   Zef::Ptr<Zef::Dir> deepest[2];
   for (int side = 0; side < 2; ++side) {
      Zef::Ptr<Zef::Dir> root = side == 0 ? Zef::Ptr<Zef::Dir>(domain) : Zef::Ptr<Zef::Dir>(copy);
      std::ostringstream os;
      Zef::printTree(os, *Zef::ZefType::genericIfOf(root.ptr(), true), options);
      printed[side] = os.str();
      deepest[side] = root;
      while (auto next = deepest[side]->subdir(Zef::Name("n"))) deepest[side] = next;
   }
   EXPECT_EQ(printed[0], printed[1]);
   std::size_t levels = 0;
   for (std::size_t at = printed[1].find("Dir 'n'"); at != std::string::npos;
        at = printed[1].find("Dir 'n'", at + 1))
      ++levels;
   EXPECT_EQ(levels, std::size_t(depth));

   std::string const segment = Zef::treePath(domain->subdir(Zef::Name("n")).ptr()).stdString();
   ASSERT_FALSE(segment.empty());
   for (Zef::Ptr<Zef::Dir> const& d : deepest) {
      std::string const path = Zef::treePath(d.ptr()).stdString();
      ASSERT_EQ(path.size(), segment.size() * depth);
      EXPECT_EQ(path.substr(path.size() - segment.size()), segment);
   }
   unchainSubdirs(*copy);
   unchainSubdirs(*domain);
}

}  // namespace
