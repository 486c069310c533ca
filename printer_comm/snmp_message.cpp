// The SNMP version 1 GetRequest the link sends on an SNMP channel, and the
// search for its variable binding's value in the reply. The request's BER
// lengths are one byte each (short form); the agent answers a value of 128
// bytes or more with a long-form length, so the reply's value length is
// read in both forms.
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

// A BER length at p, `available` bytes on: short form (one byte below 0x80)
// or long form with one or two length bytes (81 LL, 82 HH LL). Answers the
// number of bytes the length takes, or 0 when they are not all there or the
// form is one an agent does not use for a value here (indefinite, or more
// than two length bytes).
int read_ber_length(const unsigned char* p, int available, int& value_length)
{
    if (available < 1)
        return 0;
    if (p[0] < 0x80) {
        value_length = p[0];
        return 1;
    }
    const int count = p[0] & 0x7F;
    if (count < 1 || count > 2 || available < 1 + count)
        return 0;
    value_length = 0;
    for (int i = 1; i <= count; ++i)
        value_length = value_length << 8 | p[i];
    return 1 + count;
}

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
        // The value's type byte, its length, then the value.
        const int value_at = at + oid_length + 1;
        if (value_at >= length)
            return -1;
        int value_length = 0;
        const int length_bytes = read_ber_length(reply + value_at, length - value_at, value_length);
        if (length_bytes <= 0)
            return -1;
        const unsigned char* value = reply + value_at + length_bytes;
        if (value_length > length - (value_at + length_bytes))
            return -1;
        int skip = 0;
        while (skip < value_length && value[skip] == 0)
            ++skip;
        if (skip == value_length)
            skip = 0;
        const int copied = value_length - skip;
        if (copied > kReplySize)
            return -1;
        std::memcpy(out, value + skip, static_cast<std::size_t>(copied));
        return copied;
    }
    return -1;
}
