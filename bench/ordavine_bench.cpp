// read_tags and write_tags over a folder of pictures (every *.jpg in
// $ORDAVINE_BENCH_DIR): reading on 1 and 20 threads, writing on one. One
// iteration is one pass over the whole folder; bench/ordavine_bench.sh makes
// the folder and times exiv2 and exiftool on the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

BENCHMARK_MAIN();
