/*
 * Checks when log lines reach standard error: at once without a batch, at the end of the outermost
 * batch, or earlier when a batch is full. CapturedErrors redirects the descriptor, and text() can
 * be read repeatedly while it is active.
 */
#include "runtime/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace log = lexin::log;

namespace {

// Points standard error at a temporary file for the test's life.
class CapturedErrors {
public:
    // The real descriptor is duplicated before dup2 replaces it, or it could not be restored.
    CapturedErrors() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) { ::dup2(::fileno(file_), STDERR_FILENO); }
    ~CapturedErrors() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::fclose(file_);
    }

    std::string text() const {
        std::string all;
        char chunk[4096];
        for (off_t at = 0;;) {
            // pread keeps its own offset; a plain read would move the position that standard error
            // shares and so misplace the next line.
            const ssize_t n = ::pread(::fileno(file_), chunk, sizeof chunk, at);
            if (n <= 0) return all;
            all.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    std::FILE* file_;
    int saved_;
};

}  // namespace

TEST(LineBatch, KeepsTheLinesUntilTheOutermostBatchEnds) {
    CapturedErrors errors;
    {
        const log::LineBatch outer;
        log::debug("first");
        {
            const log::LineBatch inner;
            log::error("second");
        }
        EXPECT_EQ(errors.text(), "");
        log::debug("third");
    }
    EXPECT_EQ(errors.text(), "[DEBUG] first\n[ERROR] second\n[DEBUG] third\n");
    log::debug("unbatched");
    EXPECT_EQ(errors.text(), "[DEBUG] first\n[ERROR] second\n[DEBUG] third\n[DEBUG] unbatched\n");
}

TEST(LineBatch, AFullBatchWritesWhatItHoldsAtOnce) {
    CapturedErrors errors;
    const log::LineBatch batch;
    const std::string long_line(70 * 1024, 'x');
    log::debug(long_line);
    // The batch is still open here, so the 70 KiB line did not wait for its end.
    EXPECT_EQ(errors.text(), "[DEBUG] " + long_line + "\n");
}
