// read_tags and write_tags over a folder of pictures (every *.jpg in
// $ORDAVINE_BENCH_DIR): reading on 1 and 20 threads, writing on one. One
// iteration is one pass over the whole folder; bench/ordavine_bench.sh makes
// the folder and times exiv2 and exiftool on the same files.
// BM_save_beside_many_files needs no folder: it compares one save in a
// folder of 30,000 files with one in a folder of its own (the anchor).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ordavine/tags_io.hpp"

namespace {

const std::vector<std::string>& pictures() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> found;
    const char* folder = std::getenv("ORDAVINE_BENCH_DIR");
    if (folder == nullptr) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".jpg") found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }();
  return files;
}

// The tag set the application writes: title, description, keywords and record.
ordavine::TagSet application_tags(int round) {
  const std::string title = "Harbour at dusk " + std::to_string(round);
  const std::string description = "Fishing boats in a small harbour & the evening light";
  const std::string keywords = "harbour,boats,dusk,sea,travel";
  const std::string comment = "{\"lexinharbour\":true,\"round\":" + std::to_string(round) + "}";
  ordavine::TagSet tags;
  for (auto* map : {&tags.exif, &tags.iptc, &tags.xmp}) {
    (*map)["Title"] = (*map)["Headline"] = title;
    (*map)["Description"] = description;
  }
  tags.xmp["Caption-Abstract"] = description;
  tags.iptc["Keywords"] = tags.xmp["Keywords"] = tags.xmp["Subject"] = keywords;
  tags.exif["UserComment"] = tags.xmp["UserComment"] = comment;
  tags.exif["XResolution"] = tags.exif["YResolution"] = "350";
  tags.keyword_list = {"harbour", "boats", "dusk", "sea", "travel"};
  return tags;
}

void BM_read_tags(benchmark::State& state) {
  const auto& files = pictures();
  if (files.empty()) return state.SkipWithError("set ORDAVINE_BENCH_DIR to a folder of .jpg files");
  for (auto _ : state) {
    for (std::size_t i = static_cast<std::size_t>(state.thread_index()); i < files.size();
         i += static_cast<std::size_t>(state.threads())) {
      auto tags = ordavine::read_tags(files[i]);
      if (!tags) return state.SkipWithError(tags.error().text().c_str());
      benchmark::DoNotOptimize(tags);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()) / state.threads());
}
BENCHMARK(BM_read_tags)->Threads(1)->Threads(20)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_write_tags(benchmark::State& state) {
  const auto& files = pictures();
  if (files.empty()) return state.SkipWithError("set ORDAVINE_BENCH_DIR to a folder of .jpg files");
  int round = 0;
  for (auto _ : state) {
    const ordavine::TagSet tags = application_tags(++round);
    for (const auto& file : files) {
      if (auto written = ordavine::write_tags(file, tags); !written) return state.SkipWithError(written.error().text().c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BM_write_tags)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A small JPEG: only its markers are real, its scan is filler.
std::string small_jpeg() {
  std::string file("\xFF\xD8", 2);
  file += std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
  file += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  file += std::string(20000, '\x5A');
  file += std::string("\xFF\xD9", 2);
  return file;
}

void put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

double median_ms(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Saves of one picture, in turn in a folder of its own and in one beside
// 30,000 other files; a save must not cost more for the folder it lies in.
void BM_save_beside_many_files(benchmark::State& state) {
  constexpr int kCrowd = 30000, kSaves = 200;
  const char* base = std::getenv("ORDAVINE_BENCH_TMP");
  const std::filesystem::path root = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                                     ("ordavine_folders_" + std::to_string(::getpid()));
  const std::filesystem::path small = root / "small", crowded = root / "crowded";
  std::filesystem::create_directories(small);
  std::filesystem::create_directories(crowded);
  for (int i = 0; i < kCrowd; ++i) put(crowded / ("p" + std::to_string(i) + ".jpg"), "");
  const std::string picture = small_jpeg();
  const std::string paths[2] = {(small / "picture.jpg").string(), (crowded / "picture.jpg").string()};
  std::vector<double> took[2];
  double first[2] = {};
  for (auto _ : state) {
    for (const std::string& path : paths) put(path, picture);
    for (int round = 0; round <= kSaves; ++round) {
      for (int at = 0; at < 2; ++at) {
        const auto started = std::chrono::steady_clock::now();
        if (auto written = ordavine::write_tags(paths[at], application_tags(round)); !written) {
          std::filesystem::remove_all(root);
          return state.SkipWithError(written.error().text().c_str());
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // The first save in each folder, which sweeps it, is shown apart.
        (round == 0 ? first[at] : took[at].emplace_back()) = ms;
      }
    }
  }
  std::filesystem::remove_all(root);
  const double alone = median_ms(took[0]), crowd = median_ms(took[1]);
  state.counters["alone_ms"] = alone;
  state.counters["beside_30000_ms"] = crowd;
  state.counters["ratio"] = crowd / alone;
  state.counters["first_alone_ms"] = first[0];
  state.counters["first_beside_30000_ms"] = first[1];
}
BENCHMARK(BM_save_beside_many_files)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
