// The SNMP GetRequest the link builds and the search for the value in a
// reply. Expected bytes are written out by hand from the message layout.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "printer_comm.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Checks the SNMP GetRequest the link builds from an identifier suffix and how it searches a reply
// for the value. BuildSnmpGetRequest writes the message into the caller's buffer and returns its
// size, and ParseSnmpValue reads a value back out of a reply. Every value test builds a request
// first, because the search only succeeds once a request exists. The expected sizes follow one
// rule: the whole message is 47 bytes plus the suffix length, and its second byte holds that total
// minus two.
const unsigned char kHc[] = {0x68, 0x63, 0x02, 0x00, 0x01, 0x00};
// The identifier content of the "hc" request: the object and the suffix.
const Bytes kHcOid = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01, 0x02, 0x02, 0x2C,
                      0x01, 0x01, 0x02, 0x01, 0x68, 0x63, 0x02, 0x00, 0x01, 0x00};

TEST(SnmpRequestTest, HcRequestIsTheFiftyThreeByteMessage)
{
    // The second byte, 0x33, is 51, the 53-byte total minus the two bytes in front of it.
    const Bytes golden = {0x30, 0x33, 0x02, 0x01, 0x00, 0x04, 0x06, 'h',  'a',  'r',  'b',  'o',  'r',  0xA0,
                          0x26, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x1B, 0x30, 0x19,
                          0x06, 0x15, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01, 0x02, 0x02, 0x2C, 0x01,
                          0x01, 0x02, 0x01, 0x68, 0x63, 0x02, 0x00, 0x01, 0x00, 0x05, 0x00};
    ASSERT_EQ(golden.size(), 53u);
    CPrinterComm link;
    // Filling the buffer with 0xAA shows whether anything is written past the 53 bytes returned.
    Bytes out(64, 0xAA);
    ASSERT_EQ(link.BuildSnmpGetRequest(kHc, 6, out.data(), 64), 53);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 53), golden);
    EXPECT_EQ(out[53], 0xAA);
}

TEST(SnmpRequestTest, SmallBufferGetsTheSizeAndNoBytes)
{
    CPrinterComm link;
    // One byte short of the message: the call still returns the 53 it needs, and the buffer must
    // stay untouched.
    Bytes out(52, 0xAA);
    EXPECT_EQ(link.BuildSnmpGetRequest(kHc, 6, out.data(), 52), 53);
    EXPECT_EQ(out, Bytes(52, 0xAA));
}

struct Suffix {
    const char* what;
    Bytes bytes;
    int expected;
};

// Lets gtest name each parameter by its description in failure output.
void PrintTo(const Suffix& c, std::ostream* os) { *os << c.what; }

class SnmpSuffixTest : public ::testing::TestWithParam<Suffix> {};

TEST_P(SnmpSuffixTest, LengthsFitOneByteAndSubIdentifiersAreSingleBytes)
{
    const Suffix& c = GetParam();
    CPrinterComm link;
    Bytes out(256);
    // An empty suffix is passed as a null pointer with a count of 0.
    EXPECT_EQ(link.BuildSnmpGetRequest(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<int>(c.bytes.size()),
                                       out.data(), 256),
              c.expected);
    // Only a built message has a length byte worth checking.
    if (c.expected > 0) {
        EXPECT_EQ(out[1], c.expected - 2);
    }
}

static const Suffix kSuffixes[] = {
    {"one byte", Bytes{0x01}, 48},
    {"82 bytes: the outer length is 127", Bytes(82, 0x05), 129},
    {"83 bytes: the outer length would be 128", Bytes(83, 0x05), -1},
    {"a byte that starts a longer sub-identifier", Bytes{0x68, 0x80, 0x01}, -1},
    {"no bytes", Bytes{}, -1},
};

INSTANTIATE_TEST_SUITE_P(Suffixes, SnmpSuffixTest, ::testing::ValuesIn(kSuffixes));

// A reply holding `value` for the hc identifier after the given BER length
// bytes, wrapped as the agent would (only the identifier, type and length
// matter to the search).
Bytes reply_with_length(const Bytes& oid, const Bytes& length, const Bytes& value)
{
    // Thirteen header bytes, the last of which is the identifier's length, so the identifier
    // always starts at index 13.
    Bytes reply = {
        0x30, 0x00, 0x02, 0x01, 0x00, 0xA2, 0x00, 0x30, 0x00, 0x30, 0x00, 0x06, static_cast<unsigned char>(oid.size())};
    reply.insert(reply.end(), oid.begin(), oid.end());
    reply.push_back(0x04);
    reply.insert(reply.end(), length.begin(), length.end());
    reply.insert(reply.end(), value.begin(), value.end());
    return reply;
}

// The same with a short-form length.
Bytes reply_with(const Bytes& oid, const Bytes& value)
{
    return reply_with_length(oid, {static_cast<unsigned char>(value.size())}, value);
}

// 1, 2, 3, ... (mod 256, never 0): no leading zero byte to skip.
Bytes counting(int count)
{
    Bytes data;
    for (int i = 0; i < count; ++i)
        data.push_back(static_cast<unsigned char>(i % 255 + 1));
    return data;
}

// A 0x00 followed by `rest`, for values whose leading zero the search drops.
Bytes zero_then(const Bytes& rest)
{
    Bytes data{0x00};
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

struct ValueCase {
    const char* what;
    Bytes reply;
    int expected;
    Bytes value;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class SnmpValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SnmpValueTest, FindsTheValueWithinTheReply)
{
    const ValueCase& c = GetParam();
    CPrinterComm link;
    unsigned char request[64];
    // The parse compares the reply against the identifier of this last built request.
    ASSERT_EQ(link.BuildSnmpGetRequest(kHc, 6, request, 64), 53);
    // The reply sits in a buffer of its exact size, so a read past it shows.
    std::vector<unsigned char> reply(c.reply);
    // The 0xAA fill shows any byte written beyond the value's reported length.
    Bytes out(256, 0xAA);
    EXPECT_EQ(link.ParseSnmpValue(reply.data(), static_cast<int>(reply.size()), out.data()), c.expected);
    if (c.expected >= 0) {
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.expected), c.value);
        // Output holds 256 bytes, so a 256-byte value leaves no byte past it to check.
        if (c.expected < 256) {
            EXPECT_EQ(out[c.expected], 0xAA);
        }
    }
}

// Drops the last `drop` bytes, which makes a reply end early; `drop` must not exceed the size.
Bytes cut(Bytes bytes, std::size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

Bytes with_length(Bytes bytes, unsigned char length)
{
    // Overwrites the length byte that follows the type byte: 13 + 21 + 1 = index 35 for the hc
    // identifier.
    bytes[13 + kHcOid.size() + 1] = length;
    return bytes;
}

Bytes other_oid()
{
    // Changing only the last byte gives an identifier that no longer matches the request's.
    Bytes oid = kHcOid;
    oid.back() = 0x02;
    return oid;
}

// Leading zeros are dropped unless every byte is zero. Long-form lengths with one or two length
// bytes are accepted. A value that overruns the reply, or is longer than 256 bytes after dropping
// zeros, gives -1. The length forms 0x80 and 0x83 also give -1.
static const ValueCase kValues[] = {
    {"plain value", reply_with(kHcOid, {0x40, 0x42, 0x44}), 3, {0x40, 0x42, 0x44}},
    {"leading zero bytes go", reply_with(kHcOid, {0x00, 0x00, 0x40, 0x00}), 2, {0x40, 0x00}},
    {"zero bytes only stay whole", reply_with(kHcOid, {0x00, 0x00, 0x00}), 3, {0x00, 0x00, 0x00}},
    {"empty value", reply_with(kHcOid, {}), 0, {}},
    {"another identifier", reply_with(other_oid(), {0x40}), -1, {}},
    {"value beyond the reply", cut(reply_with(kHcOid, {0x40, 0x42, 0x44}), 1), -1, {}},
    {"length byte claims more", with_length(reply_with(kHcOid, {0x40}), 0xFF), -1, {}},
    {"ends after the type byte", cut(reply_with(kHcOid, {}), 1), -1, {}},
    {"ends inside the identifier", cut(reply_with(kHcOid, {}), 3), -1, {}},
    // An agent gives a value of 128 bytes or more a long-form length.
    {"81 80: a 128-byte value", reply_with_length(kHcOid, {0x81, 0x80}, counting(128)), 128, counting(128)},
    {"81 05: long form for a short value", reply_with_length(kHcOid, {0x81, 0x05}, counting(5)), 5, counting(5)},
    {"82 01 00: the largest frame", reply_with_length(kHcOid, {0x82, 0x01, 0x00}, counting(256)), 256, counting(256)},
    {"82 00 90: two length bytes for 144", reply_with_length(kHcOid, {0x82, 0x00, 0x90}, counting(144)), 144,
     counting(144)},
    {"257 bytes with a leading zero fit", reply_with_length(kHcOid, {0x82, 0x01, 0x01}, zero_then(counting(256))), 256,
     counting(256)},
    {"257 bytes do not fit the output", reply_with_length(kHcOid, {0x82, 0x01, 0x01}, counting(257)), -1, {}},
    {"81 length runs past the reply", reply_with_length(kHcOid, {0x81, 0x81}, counting(128)), -1, {}},
    {"82 length runs past the reply", reply_with_length(kHcOid, {0x82, 0x01, 0x00}, counting(255)), -1, {}},
    {"ends after 81", reply_with_length(kHcOid, {0x81}, {}), -1, {}},
    {"ends after 82 and one length byte", reply_with_length(kHcOid, {0x82, 0x01}, {}), -1, {}},
    {"indefinite length", reply_with_length(kHcOid, {0x80}, {0x40, 0x00, 0x00}), -1, {}},
    {"three length bytes", reply_with_length(kHcOid, {0x83, 0x00, 0x00, 0x01}, {0x40}), -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Replies, SnmpValueTest, ::testing::ValuesIn(kValues));

TEST(SnmpValueTest, NullArgumentsAndNoRequestYet)
{
    CPrinterComm link;
    const Bytes reply = reply_with(kHcOid, {0x40});
    unsigned char out[256];
    // No request was built, so no identifier is expected.
    EXPECT_EQ(link.ParseSnmpValue(reply.data(), static_cast<int>(reply.size()), out), -1);
    unsigned char request[64];
    ASSERT_EQ(link.BuildSnmpGetRequest(kHc, 6, request, 64), 53);
    // Null reply or null output each give -1 once a request exists.
    EXPECT_EQ(link.ParseSnmpValue(nullptr, 10, out), -1);
    EXPECT_EQ(link.ParseSnmpValue(reply.data(), static_cast<int>(reply.size()), nullptr), -1);
}

}  // namespace
