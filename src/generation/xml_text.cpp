/*
 * Cleans a JSON value in place, visiting nested values through a list of pointers instead of
 * recursion.
 */
#include "generation/xml_text.hpp"

#include <vector>

#include "ordavine/xmp.hpp"

namespace lexin {

json::Json with_xml_characters_only(json::Json value) {
    // A walk with its own stack: an answer may nest deeper than the call stack.
    std::vector<json::Json*> pending{&value};
    while (!pending.empty()) {
        json::Json& current = *pending.back();
        pending.pop_back();
        if (current.is_string()) {
            auto& text = current.get_ref<std::string&>();
            text = ordavine::xml_characters_only(text);
        } else if (current.is_object()) {
            // The object is rebuilt before its members are pushed, because pointers taken earlier
            // would dangle. If two names become equal once cleaned, the later member replaces the
            // earlier one.
            json::Json cleaned = json::Json::object();
            for (auto& [name, member] : current.items()) cleaned[ordavine::xml_characters_only(name)] = std::move(member);
            current = std::move(cleaned);
            for (auto& member : current) pending.push_back(&member);
        } else if (current.is_array()) {
            for (auto& element : current) pending.push_back(&element);
        }
    }
    return value;
}

}  // namespace lexin
