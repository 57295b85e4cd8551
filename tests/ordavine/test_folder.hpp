#pragma once
// A fresh folder per test for the tests that write files, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tags/test_bytes.hpp"

namespace ordavine::test {

class TestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own each time, also when tests repeat in one process,
    // which remembers the folders it has written in.
    static int made = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("ordavine_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // A test may have taken its own rights on the folder away.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(folder_);
  }

  // Writes `bytes` to `name` within the folder (making its folders) and gives its path.
  std::string put(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

 public:
  static Bytes content(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 protected:
  std::filesystem::path folder_;
};

}  // namespace ordavine::test
