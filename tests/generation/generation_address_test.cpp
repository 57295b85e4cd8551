#include "generation/generation_address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GenerationAddress, HttpBecomesHttpsAndOtherSchemesAreRefused) {
    const struct {
        const char* address;
        const char* path;
        const char* url;  // nullptr: refused
    } cases[] = {
        {"https://gen.example", "/normal", "https://gen.example/normal"},
        {"http://gen.example", "/getty", "https://gen.example/getty"},
        {"http://gen.example/?next=http://x", "/prompt", "https://gen.example/?next=https://x/prompt"},
        {"HTTP://gen.example", "/normal", "https://gen.example/normal"},
        {"Http://gen.example", "/normal", "https://gen.example/normal"},
        {"HTTPS://gen.example", "/normal", "https://gen.example/normal"},
        {"https://gen.example/", "/normal", "https://gen.example//normal"},
        {"https://127.0.0.1:8443", "/gettyEnhanced", "https://127.0.0.1:8443/gettyEnhanced"},
        {"ftp://gen.example", "/normal", nullptr},
        {"file:///etc", "/normal", nullptr},
        {"gen.example", "/normal", nullptr},
        {"", "/normal", nullptr},
        {"https:/gen.example", "/normal", nullptr},
        {" https://gen.example", "/normal", nullptr},
    };
    for (const auto& c : cases) {
        auto url = lexin::generation_url(c.address, c.path);
        if (c.url) {
            ASSERT_TRUE(url) << c.address << ": " << url.error();
            EXPECT_EQ(*url, c.url) << c.address;
        } else {
            ASSERT_FALSE(url) << c.address << " gave " << *url;
            EXPECT_EQ(url.error(), std::string("Refused generation service address (https only): ") + c.address + c.path);
        }
    }
}

}  // namespace
