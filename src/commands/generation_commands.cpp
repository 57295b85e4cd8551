/*
 * Turns the page's generation, saving and translation calls into calls of the generation
 * functions. The five single-picture commands differ only in a method number, which they hand to
 * one shared helper; the mode found for that number decides which arguments are read. The
 * remaining commands read their own arguments and pass them on unchanged. An argument that cannot
 * be read fails the call before any generation function runs.
 */
#include "commands/generation_commands.hpp"

#include "generation/batch_generation.hpp"
#include "generation/generation_mode.hpp"
#include "generation/save_result.hpp"
#include "generation/single_generation.hpp"
#include "generation/translation.hpp"

namespace lexin {

namespace {

// The arguments a mode's command takes, read in the page's order.
Reply generate(CommandContext& call, std::int32_t method) {
    // The result is dereferenced at once, so `method` must be a number that has a mode; the
    // callers below pass only the constants 0 to 4.
    const GenerationMode& mode = *generation_mode(method);
    switch (mode.adjustment) {
    // The only adjustment that reads `enorcn` from the page; the other two pass 0 in its place.
    case Adjustment::normal: {
        auto args = call.args.read(Arg::Path{"filePath"}, Arg::I32{"enorcn"}, Arg::Text{"preinput"});
        if (!args) return std::unexpected(args.error());
        const auto& [path, enorcn, preinput] = *args;
        return generate_for_picture(mode, path, enorcn, preinput);
    }
    // Asking for `enorcn` here would make the call depend on an argument that this kind of command
    // does not take.
    case Adjustment::getty: {
        auto args = call.args.read(Arg::Path{"filePath"}, Arg::Text{"preinput"});
        if (!args) return std::unexpected(args.error());
        const auto& [path, preinput] = *args;
        return generate_for_picture(mode, path, 0, preinput);
    }
    // Leaves the switch for the read below it, which takes the path alone and passes an empty
    // `preinput`.
    case Adjustment::prompt:
        break;
    }
    auto args = call.args.read(Arg::Path{"filePath"});
    if (!args) return std::unexpected(args.error());
    return generate_for_picture(mode, std::get<0>(*args), 0, "");
}

}  // namespace

// The number is the stored method number too: the export groups methods 0 with 3 and 1 with 4, so
// renumbering here would have to be matched there.
Reply get_normal_keywords_command(CommandContext& call) { return generate(call, 0); }
Reply get_getty_keywords_command(CommandContext& call) { return generate(call, 1); }
Reply get_prompt_keywords_command(CommandContext& call) { return generate(call, 2); }
Reply get_normal_enhanced_keywords_command(CommandContext& call) { return generate(call, 3); }
Reply get_getty_enhanced_keywords_command(CommandContext& call) { return generate(call, 4); }

Reply save_single_image_command(CommandContext& call) {
    auto args = call.args.read(Arg::I32{"method"}, Arg::Path{"filePath"}, Arg::Value{"jsonData"});
    if (!args) return std::unexpected(args.error());
    // `data` is handed over as the JSON value that arrived; its shape is not examined at this
    // level.
    const auto& [method, path, data] = *args;
    return save_single_image(method, path, data);
}

Reply batch_process_keywords_command(CommandContext& call) {
    auto args = call.args.read(Arg::Paths{"filePaths"}, Arg::I32{"method"}, Arg::I32{"enorcn"}, Arg::Text{"preinput"});
    if (!args) return std::unexpected(args.error());
    const auto& [paths, method, enorcn, preinput] = *args;
    return batch_process_keywords(call.app, paths, method, enorcn, preinput);
}

Reply translation_command(CommandContext& call) {
    auto args = call.args.read(Arg::Text{"targetLang"});
    if (!args) return std::unexpected(args.error());
    return translation(std::get<0>(*args));
}

}  // namespace lexin
