// Reads XRMOD_FAIL at every call, so that a test can change it between
// calls without reloading the module.
#include "failure_injection.h"

#include <cstdlib>

namespace xrmod {

namespace {

struct Injection {
    std::string_view export_name;
    int result = 0;
    unsigned call = 0;  // 0: every call
};

// Decodes a decimal integer that fills `text` exactly, with an optional
// leading minus; at most nine digits.
std::optional<long> parse_integer(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::optional<Injection> parse_injection(std::string_view text)
{
    const size_t first = text.find(':');
    if (first == std::string_view::npos || first == 0)
        return std::nullopt;
    Injection injection;
    injection.export_name = text.substr(0, first);
    std::string_view rest = text.substr(first + 1);
    const size_t second = rest.find(':');
    const std::optional<long> result = parse_integer(rest.substr(0, second));
    if (!result)
        return std::nullopt;
    injection.result = static_cast<int>(*result);
    if (second != std::string_view::npos) {
        const std::optional<long> call = parse_integer(rest.substr(second + 1));
        if (!call || *call < 1)
            return std::nullopt;
        injection.call = static_cast<unsigned>(*call);
    }
    return injection;
}

}  // namespace

std::optional<int> injected_result(std::string_view export_name, unsigned call)
{
    const char* variable = std::getenv("XRMOD_FAIL");
    if (!variable)
        return std::nullopt;
    const std::optional<Injection> injection = parse_injection(variable);
    if (!injection || injection->export_name != export_name)
        return std::nullopt;
    if (injection->call != 0 && injection->call != call)
        return std::nullopt;
    return injection->result;
}

}  // namespace xrmod
