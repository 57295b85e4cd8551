#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "account/charge_kind.hpp"
#include "account/http_client.hpp"

namespace lexin::account {

// One picture's charge: who generated keywords for which file, sent to the
// account service at the charge path of the picture's generation mode.
struct ChargeOrder {
    std::string base_address;                  // the account-service origin
    std::string user_id;                       // as the generation request carried it
    std::string file_name;                     // as the generation request carried it
    std::optional<std::string> authorization;  // the Authorization value the generation request sent
};

// The charge call of a kind: POST {filename, userid} with the order's own
// Authorization value, on the account service's client. Any reply is
// success; only a transport failure is an error.
std::expected<void, std::string> deduct(const HttpClient& client, ChargeKind kind, const ChargeOrder& order);

// Queues the charge that follows a single-picture generation once its result
// is saved. Returns at once: charges are sent in the background, a few at a
// time in queue order, so that a batch's charges keep pace with its saves;
// the outcome is only logged, and only the normal charge logs it.
void queue_single_charge(ChargeKind kind, ChargeOrder order);

// Queues the charge of one picture of a batch; `method` is the picture's
// method code, which the charge's log line names.
void queue_batch_charge(ChargeKind kind, std::int32_t method, ChargeOrder order);

// Waits until no charge is queued or being sent (for tests).
void wait_for_queued_charges();

// Waits until the charges queued before the call have been sent or have
// failed, at most `limit`, so that a balance fetched next counts them.
void wait_for_earlier_charges(std::chrono::milliseconds limit);

// Held while a picture whose charge is to follow is saved, from before the
// picture is touched until its charge is queued or the save has failed. The
// end of the program waits for it as for a queued charge, so a save under way
// at the close has its charge sent; none is given once the end has begun, so
// no picture is changed then that could no longer be charged.
class ChargedSave {
public:
    ChargedSave(ChargedSave&& other) noexcept;
    ChargedSave& operator=(ChargedSave&&) = delete;
    ~ChargedSave();

private:
    friend std::optional<ChargedSave> begin_charged_save();
    ChargedSave() = default;
    bool held_ = true;
};

// A save to charge may begin, or nothing once the end of the program has begun.
std::optional<ChargedSave> begin_charged_save();

// For an orderly end of the program: from now on no charged save begins;
// waits up to `limit` for the saves under way and the queued charges, then
// drops those not yet started; every charge queued from then on is dropped
// too. Gives how many charges were outstanding (queued or being sent) when
// the limit passed.
std::size_t finish_charges(std::chrono::milliseconds limit);

// After finish_charges, once the transfers have been stopped: logs "[WARN]
// Charges not sent before the program ended: N" when N is not zero, and gives
// N: the charges the service did not take, those dropped at the end of the
// wait, those being sent then that got no answer, and those queued after it.
// A charge given up after this logs the line again with the grown count, so
// none is lost unseen.
std::size_t report_unsent_charges();

}  // namespace lexin::account
