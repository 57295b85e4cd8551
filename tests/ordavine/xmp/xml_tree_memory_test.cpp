// When memory runs out inside one of expat's handlers, the parse stops and
// reports it: no exception unwinds through expat's C frames. Every allocation
// during a parse is a handler's, so failing the n-th one, for each n until
// the parse succeeds, reaches every handler. Its own executable, because it
// replaces the global operator new.
#include <gtest/gtest.h>

#include "allocation_limit.hpp"
#include "xmp/xml_tree.hpp"

namespace ordavine::xml {
namespace {

TEST(XmlTreeMemory, AHandlerThatRunsOutOfMemoryStopsTheParse) {
  const std::string document = "<a x='1' y='two'><b>text &amp; more</b><c/>tail<d><e>deep</e></d></a>";
  long failures = 0;
  for (long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 10000) << "the parse never succeeded";
    fixtures::allocations_left = allowed;
    std::expected<Element, ParseError> tree = std::unexpected(ParseError{});
    bool threw = false;
    try {
      tree = parse(document);
    } catch (...) {
      threw = true;
    }
    fixtures::allocations_left = fixtures::unlimited_allocations;
    ASSERT_FALSE(threw) << "after " << allowed << " allocations";
    if (tree) break;
    EXPECT_EQ(tree.error().text, "out of memory") << "after " << allowed << " allocations";
    ++failures;
  }
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace ordavine::xml
