#pragma once

#include <httplib.h>

namespace lexin::local_api {

// An httplib server on which a request must arrive whole (request line,
// headers and body) within the read time-out of its first byte. The library
// alone applies the time-out to each wait for bytes, so a client that sends
// a byte just before each wait runs out holds a worker for as long as it
// likes. Keep-alive, the write time-out and the request count per connection
// are the library's settings, as before.
class DeadlineServer final : public httplib::Server {
private:
    bool process_and_close_socket(socket_t socket) override;
};

}  // namespace lexin::local_api
