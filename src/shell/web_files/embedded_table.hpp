#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace lexin::webfiles {

// One page file as the build compressed it: a complete Brotli stream.
struct EmbeddedFile {
    const char* path;  // "/css/app.css"
    const unsigned char* data;
    std::size_t size;
};

// Every embedded file, sorted by path. Generated at build time.
const std::vector<EmbeddedFile>& embedded_files();

// The hashes of the inline script elements of each HTML file that has any,
// as policy sources ("'sha256-...'"), in document order. Generated at build time.
const std::map<std::string, std::vector<std::string>>& embedded_script_hashes();

}  // namespace lexin::webfiles
