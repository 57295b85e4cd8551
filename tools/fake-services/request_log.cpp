/*
 * Turns each request into a JSON entry with an estimated cost and keeps the entries in arrival
 * order. The mutex guards the entries and their running byte total, which must change together,
 * because the total decides when old entries are dropped.
 */
#include "request_log.hpp"

#include <algorithm>
#include <cctype>

namespace fake_services {
namespace {

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The server library files the connection's addresses among the headers.
bool added_by_server(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

Json headers_of(const httplib::Request& request) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        if (added_by_server(name)) continue;
        // A new name starts as null and takes the plain value. A repeat turns the text into an
        // array first: "a" then "b" gives ["a","b"], and a third value is only appended.
        Json& slot = headers[lower_case(name)];
        if (slot.is_null()) {
            slot = value;
        } else {
            if (slot.is_string()) slot = Json::array({slot});
            slot.push_back(value);
        }
    }
    return headers;
}

// The text after the first "?", without it; "/x" and "/x?" both give an empty query.
std::string query_of(const httplib::Request& request) {
    auto mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

// What an entry costs: its texts, and about as much again as a small request's
// texts for the JSON values around them.
std::size_t bytes_of(const httplib::Request& request) {
    constexpr std::size_t per_entry = 2048;
    std::size_t bytes = per_entry + request.body.size() + request.target.size();
    for (const auto& [name, value] : request.headers) bytes += name.size() + value.size();
    return bytes;
}

}  // namespace

void RequestLog::add(const httplib::Request& request) {
    // Built before the lock is taken, so copying a large body does not hold up other threads.
    Entry entry{Json{{"body", request.body},
                     {"headers", headers_of(request)},
                     {"method", request.method},
                     {"path", request.path},
                     {"query", query_of(request)}},
                bytes_of(request)};
    std::lock_guard lock(mutex_);
    bytes_ += entry.bytes;
    entries_.push_back(std::move(entry));
    // With a capacity of 5000 and entries of 2100, the third brings the total to 6300 and the
    // oldest goes, leaving 4200. The size test spares a single entry larger than the whole
    // capacity.
    while (bytes_ > capacity_ && entries_.size() > 1) {
        bytes_ -= entries_.front().bytes;
        entries_.pop_front();
    }
}

Json RequestLog::all() const {
    std::lock_guard lock(mutex_);
    Json requests = Json::array();
    for (const Entry& entry : entries_) requests.push_back(entry.request);
    return requests;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

}  // namespace fake_services
