#pragma once

namespace lexin::account {

// The five charges, one per generation mode; each has its own path on the
// account service and its own name in the log.
enum class ChargeKind { normal, getty, prompt, normal_enhanced, getty_enhanced };

}  // namespace lexin::account
