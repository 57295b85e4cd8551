#include "generation/generation_pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "account/charges.hpp"
#include "files/file_service_lock.hpp"
#include "generation/generation_mode.hpp"
#include "picture_fixtures.hpp"
#include "temp_folder.hpp"

namespace {

using PreparedInput = fixtures::TempFolderTest;

TEST_F(PreparedInput, CarriesTheEncodedPictureAndWhoSentIt) {
    const std::string file = path("p.jpg");
    fixtures::write_jpeg(file, 800, 400, JCS_RGB, {10, 20, 30});
    auto input = lexin::prepare_input(file, "Paris", "u1");
    ASSERT_TRUE(input.has_value()) << input.error();
    EXPECT_EQ(input->image_type, "image/jpeg");
    EXPECT_EQ(input->file_name, "p.jpg");
    EXPECT_EQ(input->preinput, "Paris");
    EXPECT_EQ(input->user_id, "u1");
    EXPECT_EQ(fixtures::read_jpeg(fixtures::base64_decode(input->base64_image)).width, 384u);

    EXPECT_EQ(lexin::prepare_input(path("gone.jpg"), "", "u1").error(), "Image file not found: " + path("gone.jpg"));
}

// A rename holds the file-service lock while the picture is away from its
// name; the picture is looked at only once the lock is free again. (A
// prepare that ignored the lock would end while the lock is still held; one
// that is slow to start only makes the test pass more easily, never fail.)
TEST_F(PreparedInput, NeverLooksAtAPictureWhileARenameHoldsTheLock) {
    const std::string file = path("p.jpg");
    const std::string aside = path("renaming.jpg");
    fixtures::write_jpeg(file, 64, 64, JCS_RGB, {10, 20, 30});
    std::future<std::expected<lexin::GenerationInput, std::string>> prepared;
    {
        std::lock_guard rename(lexin::file_service_lock());
        std::filesystem::rename(file, aside);
        std::promise<void> started;
        prepared = std::async(std::launch::async, [&] {
            started.set_value();
            return lexin::prepare_input(file, "", "u1");
        });
        started.get_future().wait();
        EXPECT_EQ(prepared.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        std::filesystem::rename(aside, file);
    }
    auto input = prepared.get();
    EXPECT_TRUE(input.has_value()) << input.error();
}

// Once the program has begun to end, an answer that arrives is not saved: its
// picture stays as it was and nothing is charged, as the program could no
// longer send the charge. The end is for good, so this runs in a child
// process of its own; its exit status tells which step failed.
void answer_after_the_end_began(const std::string& file) {
    fixtures::write_jpeg(file, 64, 48, JCS_RGB, {10, 20, 30});
    const auto before = fixtures::read_file(file);
    lexin::account::finish_charges(std::chrono::milliseconds(0));
    const lexin::json::Json answer = {
        {"title_en", "Harbour"}, {"description_en", "A harbour"}, {"keywords_en", {"harbour"}}};
    auto saved = lexin::save_and_charge(*lexin::generation_mode(0), file, answer, lexin::ChargeRoute::batch,
                                        {"7", "p.jpg", "t0ken"});
    if (saved || saved.error() != lexin::closing_text) std::_Exit(2);
    if (fixtures::read_file(file) != before) std::_Exit(3);
    std::fflush(nullptr);
    std::_Exit(0);
}

using SavedAnswer = fixtures::TempFolderTest;

TEST_F(SavedAnswer, NothingIsSavedOnceTheProgramHasBegunToEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(answer_after_the_end_began(path("p.jpg")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
