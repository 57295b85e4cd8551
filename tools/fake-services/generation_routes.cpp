/*
 * Answers generation requests in two ways. One path checks method, token, body and owner in turn,
 * and the first check that fails decides the status; the other skips those checks and builds the
 * answer asked for by name. Both take the mode's good value from the answer book for the request's
 * picture and wrap it with generation_answer.
 */
#include "generation_routes.hpp"

#include <cstdio>

namespace fake_services {
namespace {

// A refusal without a "result", so no client can take it for an answer; the
// reason also goes to standard error for whoever runs the stand-ins.
Answer refuse(const httplib::Request& request, int status, const std::string& reason) {
    std::fprintf(stderr, "fake-services: refused %s %s: %s\n", request.method.c_str(), request.path.c_str(),
                 reason.c_str());
    return json_answer(status, Json{{"error", reason}, {"message", reason}});
}

}  // namespace

Answer answer_generation(const GenerationMode& mode, const httplib::Request& request, const DemoState& state,
                         const AnswerBook& book, bool demo) {
    if (request.method != "POST") return refuse(request, 405, "only POST");
    auto userid = state.userid_text_of(bearer_token(request));
    if (!userid) return refuse(request, 401, "Invalid token");
    // Runs only once the token is accepted, so a broken body sent with a bad token gives 401, not
    // 400.
    auto generation = read_generation_request(mode, request.body);
    if (!generation) return refuse(request, 400, generation.error());
    if (generation->userid != *userid) return refuse(request, 403, "userid " + generation->userid + " is not the token's");
    return generation_answer("good", book.good_value(mode, generation->base64_image, demo));
}

Answer named_generation_answer(std::string_view name, const GenerationMode& mode, const httplib::Request& request,
                               const AnswerBook& book, bool demo) {
    // Parsing without exceptions turns broken JSON into a value that is no object, so the picture
    // is then empty and an answer is still made.
    Json body = Json::parse(request.body, nullptr, false);
    std::string picture = body.is_object() && body.contains("base64Image") && body["base64Image"].is_string()
                              ? body["base64Image"].get<std::string>()
                              : std::string();
    return generation_answer(name, book.good_value(mode, picture, demo));
}

}  // namespace fake_services
