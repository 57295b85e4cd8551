/*
 * Exercises the token file on a real file system: the scrambling, the write, the read and the
 * removal. Each file test works in the temporary folder dir_, puts something at or around the
 * token's path, calls the function and then looks at bytes, modes and folder entries directly.
 * Much of it concerns what already stands in the token's place, such as a link, a FIFO, a socket
 * or a directory. The write must replace the first three and fail on the last, without touching
 * what a link names.
 */
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "account/token_file.hpp"
#include "account_fixtures.hpp"
#include "temp_folder.hpp"

namespace lexin::account {
namespace {

namespace fs = std::filesystem;
using testing::stored_token;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void put_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat reports on a link itself, not on what it names, so callers pass the real path when they
// want the target's mode. The mask leaves the permission bits and drops the file type.
unsigned mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
}

TEST(ScrambleToken, CombinesEachByteWithThePhraseModuloItsLength) {
    const std::string phrase = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmno";  // 41 bytes
    ASSERT_EQ(phrase.size(), 41u);
    // "tok" ^ "ABC" = 0x74^0x41, 0x6f^0x42, 0x6b^0x43
    EXPECT_EQ(scramble_token("tok", phrase), std::string("\x35\x2d\x28", 3));
    // Byte 41 of a longer token meets phrase byte 0 again.
    const std::string token(45, 'x');
    // Bytes 41 to 44 meet phrase bytes 0 to 3 again, so byte 41 is 'x' ^ 'A', the same as byte 0.
    // Applying the same XOR twice gives the token back, so one function serves both directions.
    const std::string scrambled = scramble_token(token, phrase);
    ASSERT_EQ(scrambled.size(), 45u);
    for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(scrambled[i], static_cast<char>('x' ^ phrase[i % 41])) << i;
    EXPECT_EQ(scramble_token(scrambled, phrase), token);
}

class TokenFileTest : public fixtures::TempFolderTest {};

TEST_F(TokenFileTest, WritesThePrivateScrambledFileAndReadsItBack) {
    // The folder fresh does not exist yet, so the write has to create it, and with mode 0700.
    const fs::path path = dir_ / "fresh" / "token.enc";
    const std::string token = "eyJhbGciOi.\xe4\xbe\x8b.sig";
    ASSERT_TRUE(write_token_file(path, token));
    EXPECT_EQ(file_bytes(path), scramble_token(token));
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    EXPECT_EQ(stored_token(path), std::optional<std::string>(token));
    ASSERT_EQ(fs::directory_iterator(path.parent_path()) != fs::directory_iterator(), true);
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no side file is left behind";
}

TEST_F(TokenFileTest, TakesGroupAndOtherAccessAwayFromAnExistingFolder) {
    fs::permissions(dir_, fs::perms(0755));
    ASSERT_TRUE(write_token_file(dir_ / "token.enc", "t"));
    EXPECT_EQ(mode_of(dir_), 0700u);
}

TEST_F(TokenFileTest, TightensTheFolderALinkedDataFolderNames) {
    const fs::path real = dir_ / "real";
    fs::create_directory(real);
    fs::permissions(real, fs::perms(0755));
    fs::create_directory_symlink(real, dir_ / "data");
    ASSERT_TRUE(write_token_file(dir_ / "data" / "token.enc", "t"));
    // The mode is read from the real folder, because mode_of on the link would give the link's own
    // bits.
    EXPECT_EQ(mode_of(real), 0700u);
    EXPECT_EQ(stored_token(dir_ / "data" / "token.enc"), std::optional<std::string>("t"));
}

TEST_F(TokenFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
    const fs::path victim = dir_ / "victim";
    put_bytes(victim, "keep me");
    fs::create_symlink(victim, dir_ / "token.enc");
    // Reading and writing treat the link differently: the read refuses it, while the write takes
    // its place and leaves the file it names alone.
    EXPECT_FALSE(read_token_file(dir_ / "token.enc")) << "a link is not followed when reading";
    ASSERT_TRUE(write_token_file(dir_ / "token.enc", "t"));
    EXPECT_EQ(file_bytes(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir_ / "token.enc"));
    EXPECT_EQ(stored_token(dir_ / "token.enc"), std::optional<std::string>("t"));
}

// Another process of the user's that keeps putting a link to a file of its
// choice in the token's place, while the user signs in, never gets the token
// written into that file nor the file's mode changed.
TEST_F(TokenFileTest, ALinkPutInItsPlaceWhileTheTokenIsWrittenIsNeverWrittenThrough) {
    const fs::path victim = dir_ / "victim";
    put_bytes(victim, "keep me");
    // 0644 differs from the token file's 0600, so a mode change made through the link would show
    // at the end.
    fs::permissions(victim, fs::perms(0644));
    const fs::path path = dir_ / "data" / "token.enc";
    ASSERT_TRUE(write_token_file(path, "first"));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> placed{0};
    std::thread racer([&] {
        // The link is made under a second name and renamed over the token, because symlink fails
        // on a name that exists while rename replaces it in one step. Both names are in one
        // folder, so the rename stays on one file system.
        const fs::path staged = path.parent_path() / "staged";
        while (!stop) {
            ::symlink(victim.c_str(), staged.c_str());
            if (::rename(staged.c_str(), path.c_str()) == 0) ++placed;
        }
    });
    ::testing::internal::CaptureStdout();
    // Output is captured around the loop because a write that finds a link in its place prints a
    // warning.
    for (int i = 0; i < 200; ++i) {
        // Each write starts after a link was put there since the last.
        for (const std::size_t seen = placed; placed == seen;) std::this_thread::yield();
        // An EXPECT, not an ASSERT: returning early would destroy the racer thread while it is
        // still joinable, which ends the whole process.
        EXPECT_TRUE(write_token_file(path, "t"));
    }
    // The racer has to be stopped and joined before the checks, since it uses this test's local
    // variables.
    stop = true;
    racer.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(file_bytes(victim), "keep me");
    EXPECT_EQ(mode_of(victim), 0644u);
}

// A FIFO, socket or device node named token.enc would refuse every sign-in
// until the user found it: the write puts the token in its place and says so.
TEST_F(TokenFileTest, ReplacesAFifoOrSocketInItsPlaceAndSaysSo) {
    const fs::path path = dir_ / "token.enc";
    struct Case {
        const char* kind;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a socket",
         [](const fs::path& at) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The name must be shorter than sun_path so that a zero byte from the cleared address
             // still ends it.
             ASSERT_LT(at.native().size(), sizeof address.sun_path);
             std::copy(at.native().begin(), at.native().end(), address.sun_path);
             // Binding creates the socket's node in the file system, and that node stays after the
             // descriptor is closed.
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ::close(s);
         }},
        {"a symbolic link", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        c.make(path);
        ::testing::internal::CaptureStdout();
        auto written = write_token_file(path, "t");
        // The capture is ended before the ASSERT below, which could otherwise return with it still
        // open.
        const std::string log = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(log,
                  "[WARN] Token file " + path.string() + " was " + c.kind + ", not a regular file; it is replaced\n");
        // symlink_status does not follow links, so a link left in place would fail here even if it
        // named a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(stored_token(path), std::optional<std::string>("t"));
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(write_token_file(path, "u"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a regular file is replaced without a word";
        // The path must be free for the next entry: mkfifo, bind and symlink each fail on a name
        // that exists.
        fs::remove(path);
    }
}

TEST_F(TokenFileTest, ReadOutcomes) {
    EXPECT_EQ(stored_token(dir_ / "none"), std::optional<std::string>()) << "no file: no token";
    put_bytes(dir_ / "empty", "");
    EXPECT_EQ(stored_token(dir_ / "empty"), std::optional<std::string>(""));
    // The lone byte 0xe9 is a letter in Latin-1 but an unfinished sequence in UTF-8. It is stored
    // scrambled so that the read gets exactly this byte back and refuses it.
    put_bytes(dir_ / "latin1", scramble_token("\xe9"));
    auto bad = read_token_file(dir_ / "latin1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Failed to read token: not a UTF-8 token");
    fs::create_directory(dir_ / "folder");
    // A directory can be opened for reading on Linux but not read as a file, hence error 21 under
    // the read message; the locked file below already fails at opening and has another prefix.
    auto folder = read_token_file(dir_ / "folder");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Failed to read token: Is a directory (os error 21)");
    // Opening a FIFO for reading would wait for a writer for good.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // The test only gets past this call if the read refuses the FIFO without waiting.
    auto fifo = read_token_file(dir_ / "fifo");
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error(), "Failed to read token: not a regular file");
    if (::geteuid() != 0) {  // root reads whatever the mode says
        put_bytes(dir_ / "locked", "x");
        fs::permissions(dir_ / "locked", fs::perms::none);
        auto locked = read_token_file(dir_ / "locked");
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error(), "Failed to open file: Permission denied (os error 13)");
    }
}

TEST_F(TokenFileTest, ADirectoryInTheWayFailsAndLosesNothing) {
    fs::create_directory(dir_ / "token.enc");
    put_bytes(dir_ / "token.enc" / "inside", "x");
    auto written = write_token_file(dir_ / "token.enc", "t");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("Failed to write token: ")) << written.error();
    EXPECT_EQ(file_bytes(dir_ / "token.enc" / "inside"), "x");
    // One entry, the directory itself, means the failed write left no side file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_FALSE(remove_token_file(dir_ / "token.enc")) << "a directory is not removed as a token file";
}

TEST_F(TokenFileTest, RemoveTakesAwayTheFileOrNothing) {
    // Removing a file that is not there counts as success, so a caller need not check first.
    EXPECT_TRUE(remove_token_file(dir_ / "token.enc"));
    put_bytes(dir_ / "token.enc", "x");
    EXPECT_TRUE(remove_token_file(dir_ / "token.enc"));
    EXPECT_FALSE(fs::exists(dir_ / "token.enc"));
}

}  // namespace
}  // namespace lexin::account
