#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "generation/generation_exchange.hpp"
#include "generation/generation_mode.hpp"
#include "generation/generation_request.hpp"
#include "json/json_text.hpp"

// The road of one picture through the generation service, shared by the
// single-picture commands and the batch: prepare the input, exchange with
// the service, save and charge. The callers decide only what they log and
// the shape of what they answer.
namespace lexin {

// What every generation command answers for an overdue account.
inline constexpr const char* overdue_text = "账户已欠费，请联系管理员";

// Prepare, first: the write check under the file-service lock. The refusal
// the page gets ({error, message "写入权限不足", writefile}), or nothing when
// the picture may be rewritten.
std::optional<json::Json> write_refusal(const std::string& path);

// Prepare, second: the request input. The picture is examined and opened
// under the file-service lock, so no rename is ever met half done; decoding
// from the open file, scaling and encoding run once it is released, so
// callers encode their pictures side by side, as many at once as there are
// cores and the process's working-memory budget allows (more wait).
// Fails with the text of image_to_base64.
std::expected<GenerationInput, std::string> prepare_input(const std::string& path, const std::string& preinput,
                                                          const std::string& user_id);

// The service's answer: its reply, the envelope's `result` as sent, and the
// answer value read from it.
struct ServiceAnswer {
    GenerationReply reply;
    json::Json result;
    json::Json value;
};

// A failed exchange: the HTTP client's text when nothing usable came back,
// or "Parse error: " and the reader's text, with the reply, when the body
// is not the service's envelope or its result text nests too deep.
struct ExchangeFailure {
    std::string text;
    std::optional<GenerationReply> reply;
};

// Exchange: posts the mode's request body to `url` with the bearer token
// and reads the answer, whatever its HTTP status.
std::expected<ServiceAnswer, ExchangeFailure> exchange_with_service(const std::string& url, const std::string& token,
                                                                    const GenerationMode& mode, GenerationInput input);

// How a saved picture's charge is queued.
enum class ChargeRoute {
    single,                // after a single-picture generation
    single_after_row_read, // the same, once the picture's row reads back (the prompt mode)
    batch,                 // after a picture of a batch
};

// Who a picture's charge is for: as the generation request named them.
struct ChargeFor {
    std::string user_id;
    std::string file_name;
    std::string token;
};

// What a save refused at the close fails with.
inline constexpr const char* closing_text = "The program is closing: the answer was not saved";

// Save and charge: writes `answer` into the picture and its row, and once
// the save reply is success queues the mode's charge by `route`. Gives the
// save reply; fails with the save's text, or with the database's when the
// row read of single_after_row_read fails (then nothing is charged). Once the
// program has begun to close it saves nothing and fails with closing_text:
// the picture could no longer be charged.
std::expected<json::Json, std::string> save_and_charge(const GenerationMode& mode, const std::string& path,
                                                       const json::Json& answer, ChargeRoute route,
                                                       const ChargeFor& charge);

// A saved answer as the page gets it back: "writefile" "success", "isdone" 1.
json::Json mark_saved(json::Json answer);

}  // namespace lexin
