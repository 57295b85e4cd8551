/*
 * Walks a FileSource and a MemorySource over the same 100,000 bytes in step, comparing data and
 * offset as reads and skips alternate. It ends by asking for one byte too many, then for exactly
 * the rest.
 */
#include "tags/byte_source.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "tags/test_bytes.hpp"

namespace ordavine::test {
namespace {

// Reads of every size, across and beyond the 8 KiB buffer, give the file's bytes in order.
TEST(FileSource, ReadsAndSkipsAcrossItsBuffer) {
  Bytes content(100000);
  // The i / 251 term breaks the 256-byte cycle: index 0 holds 0 but index 256 holds 1, so bytes
  // from a wrong offset do not match.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  char name[] = "/tmp/byte_source_XXXXXX";
  const int descriptor = ::mkstemp(name);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::write(descriptor, content.data(), content.size()), static_cast<ssize_t>(content.size()));

  // The write left the descriptor at the end of the file and nothing rewinds it, so reading must
  // not depend on that position.
  FileSource file(descriptor, content.size());
  MemorySource memory(content);
  const std::size_t steps[] = {1, 5, 9000, 0, 8192, 3, 30000, 7, 8000, 20000};
  bool skip = false;
  for (std::size_t count : steps) {
    if (skip) {
      ASSERT_TRUE(file.skip(count));
      ASSERT_TRUE(memory.skip(count));
    } else {
      auto from_file = file.read(count);
      auto from_memory = memory.read(count);
      ASSERT_TRUE(from_file && from_memory);
      ASSERT_EQ(Bytes(from_file->begin(), from_file->end()), Bytes(from_memory->begin(), from_memory->end())) << count;
    }
    skip = !skip;
    EXPECT_EQ(file.offset(), memory.offset());
  }
  const std::size_t left = file.remaining();
  // The steps add up to 75208, which leaves 24792. The refused read must not move the offset,
  // because the next one asks for those same bytes.
  auto beyond = file.read(left + 1);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().text(), "IO error: failed to fill whole buffer");
  auto rest = file.read(left);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->back(), content.back());
  ::close(descriptor);
  ::unlink(name);
}

}  // namespace
}  // namespace ordavine::test
