// The SNMP version 1 GetRequest the link sends on an SNMP channel, and the
// search for its variable binding's value in the reply. Every BER length
// here is one byte (short form), as the printer's agent expects.
#include <cstring>

#include "printer_comm.h"

namespace {

// 1.3.6.1.4.1.3373.1.2.2.44.1.1.2.1, the printer's information object,
// as BER sub-identifier bytes.
static const unsigned char kInformationOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01,
                                                0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
constexpr int kOidPrefixLength = sizeof kInformationOid;
// Bytes around the community and the suffix: the message minus both.
constexpr int kFixedBytes = 41;
constexpr int kMaxShortLength = 127;

}  // namespace

int CPrinterComm::BuildSnmpGetRequest(const unsigned char* suffix, int n, unsigned char* out, int size)
{
    if (suffix == nullptr || n <= 0)
        return -1;
    const int c = static_cast<int>(m_community.size());
    // The outer SEQUENCE's length is the largest one; it must be short form.
    if (c == 0 || n > kMaxShortLength || c > kMaxShortLength || n + c + kFixedBytes - 2 > kMaxShortLength)
        return -1;
    for (int i = 0; i < n; ++i)
        if (suffix[i] >= 0x80)
            return -1;
    const int total = n + c + kFixedBytes;
    if (out == nullptr || size < total)
        return total;

    std::memset(m_expectedOid, 0, sizeof m_expectedOid);
    std::memcpy(m_expectedOid, kInformationOid, kOidPrefixLength);
    std::memcpy(m_expectedOid + kOidPrefixLength, suffix, static_cast<std::size_t>(n));
    m_nExpectedOidLen = static_cast<uint8_t>(n + kOidPrefixLength);

    unsigned char* p = out;
    const auto put = [&p](std::initializer_list<int> bytes) {
        for (int b : bytes)
            *p++ = static_cast<unsigned char>(b);
    };
    put({0x30, total - 2});   // SEQUENCE
    put({0x02, 0x01, 0x00});  // version: SNMP version 1
    put({0x04, c});           // community
    std::memcpy(p, m_community.data(), static_cast<std::size_t>(c));
    p += c;
    put({0xA0, n + 32});                // GetRequest-PDU
    put({0x02, 0x01, 0x01});            // request-id 1
    put({0x02, 0x01, 0x00});            // error-status
    put({0x02, 0x01, 0x00});            // error-index
    put({0x30, n + 21});                // variable bindings
    put({0x30, n + 19});                // the one binding
    put({0x06, n + kOidPrefixLength});  // its name
    std::memcpy(p, m_expectedOid, m_nExpectedOidLen);
    p += m_nExpectedOidLen;
    put({0x05, 0x00});  // value: NULL
    return total;
}

int CPrinterComm::ParseSnmpValue(const unsigned char* reply, int length, unsigned char* out)
{
    if (reply == nullptr || out == nullptr)
        return -1;
    const int oid_length = m_nExpectedOidLen;
    if (oid_length == 0)
        return -1;
    for (int at = 0; at + oid_length <= length; ++at) {
        if (std::memcmp(reply + at, m_expectedOid, static_cast<std::size_t>(oid_length)) != 0)
            continue;
        // The value's type byte, its one length byte, then the value.
        const int length_at = at + oid_length + 1;
        if (length_at >= length)
            return -1;
        const int value_length = reply[length_at];
        const unsigned char* value = reply + length_at + 1;
        if (value_length > length - (length_at + 1))
            return -1;
        int skip = 0;
        while (skip < value_length && value[skip] == 0)
            ++skip;
        if (skip == value_length)
            skip = 0;
        const int copied = value_length - skip;
        std::memcpy(out, value + skip, static_cast<std::size_t>(copied));
        return copied;
    }
    return -1;
}
