#include "account/orderly_end.hpp"

#include "account/charges.hpp"
#include "account/http_client.hpp"

namespace lexin::account {

void end_account_client(std::chrono::milliseconds charge_limit) {
    finish_charges(charge_limit);
    end_http_transfers();
    // Pictures saved meanwhile by work still running are counted too.
    report_unsent_charges();
}

}  // namespace lexin::account
