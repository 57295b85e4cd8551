// When memory runs out inside one of expat's handlers, the parse stops and
// reports it: no exception unwinds through expat's C frames. Every allocation
// during a parse is a handler's, so failing the n-th one, for each n until
// the parse succeeds, reaches every handler. Its own executable, because it
// replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "xmp/xml_tree.hpp"

namespace {

constexpr long kUnlimited = -1;
std::atomic<long> allocations_left{kUnlimited};

}  // namespace

void* operator new(std::size_t size) {
  const long left = allocations_left.load();
  if (left == 0) throw std::bad_alloc();
  if (left > 0) allocations_left.store(left - 1);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace ordavine::xml {
namespace {

TEST(XmlTreeMemory, AHandlerThatRunsOutOfMemoryStopsTheParse) {
  const std::string document = "<a x='1' y='two'><b>text &amp; more</b><c/>tail<d><e>deep</e></d></a>";
  long failures = 0;
  for (long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 10000) << "the parse never succeeded";
    allocations_left = allowed;
    std::expected<Element, ParseError> tree = std::unexpected(ParseError{});
    bool threw = false;
    try {
      tree = parse(document);
    } catch (...) {
      threw = true;
    }
    allocations_left = kUnlimited;
    ASSERT_FALSE(threw) << "after " << allowed << " allocations";
    if (tree) break;
    EXPECT_EQ(tree.error().text, "out of memory") << "after " << allowed << " allocations";
    ++failures;
  }
  EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace ordavine::xml
