// The tree printer reads a model only through the generic interface.

#include <gtest/gtest.h>

#include <sstream>

#include <Zef/genericif/TreePrinter.h>

#include "Tree.h"

namespace {

using namespace generictest;

// Wraps the system as const, so printing has to manage with a read-only view of the model.
std::string print(Tree const& tree, bool skipDefaults) {
   std::ostringstream os;
   Zef::TreeOptions options;
   options.skipDefaults = skipDefaults;
   Zef::printTree(os, *wrap(tree.system.ptr(), true), options);
   return os.str();
}

TEST(GenericTreePrinter, NestsChildrenAndWritesReferencesAsPaths) {
   Tree tree;
   tree.card->slotDescIs(tree.cardSlot);
   tree.card->cardTypeIs("line");
   tree.paired->peerIs(tree.endpoint);
   std::string const full = print(tree, false);
   // rfind with position 0 can match only at the very start, so this checks a prefix.
   EXPECT_EQ(full.rfind("ModularSystem 'sys'\n  chassis: Chassis 'ch'\n", 0), 0u) << full;
   EXPECT_NE(full.find("\n      slotDesc -> /chassis/cardSlot[1]\n"), std::string::npos) << full;
   // The search stops at the bracket, which leaves open how a connector id is written as a key.
   EXPECT_NE(full.find("\n          peer -> /chassis/cardplane/endpointConnector["), std::string::npos)
       << full;
   EXPECT_NE(full.find("\n      cardType = 'line'\n"), std::string::npos) << full;
   EXPECT_NE(full.find("\n    [1] Card\n"), std::string::npos) << full;
   EXPECT_NE(full.find("portRole: {}"), std::string::npos) << full;

   // An empty collection such as portRole counts as a default and disappears, while a value that
   // was set stays.
   std::string const brief = print(tree, true);
   EXPECT_LT(brief.size(), full.size());
   EXPECT_EQ(brief.find("portRole"), std::string::npos) << brief;
   EXPECT_NE(brief.find("cardType = 'line'"), std::string::npos) << brief;

   // A second tree built the same way prints the same text.
   Tree twin;
   // Both trees are alive at once at different addresses, so equal text shows that the output
   // doesn't depend on where entities lie in memory.
   twin.card->slotDescIs(twin.cardSlot);
   twin.card->cardTypeIs("line");
   twin.paired->peerIs(twin.endpoint);
   EXPECT_EQ(print(twin, false), full);
}

}  // namespace
