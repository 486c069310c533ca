// Failure injection for tests: XRMOD_FAIL="<export>:<result>[:<n>]" makes
// the n-th call of that export (every call when n is left out) return
// <result> at once, without doing its work or writing anything. Calls are
// counted per job; InitJob calls since the module was loaded. A text that
// does not parse injects nothing.
#ifndef VELKO_XRMOD_FAILURE_INJECTION_H
#define VELKO_XRMOD_FAILURE_INJECTION_H

#include <optional>
#include <string_view>

namespace xrmod {

// The result injected into call number `call` (from 1) of `export_name`.
std::optional<int> injected_result(std::string_view export_name, unsigned call);

}  // namespace xrmod

#endif
