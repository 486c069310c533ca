// The whole "hc" query against the printer simulator through the real
// communication library, over SNMP (UDP) and raw (TCP) channels.
#include <gtest/gtest.h>
#include <win32_host.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <ostream>
#include <vector>

#include "hc_info.h"
#include "printer_comm.h"
#include "printer_setup.h"

namespace {

using Bytes = std::vector<unsigned char>;
using printer_test::PrinterSetup;
using printer_test::Simulator;

const wchar_t kModel[] = L"VELKO RZ61M28K";

// A block for --block: `count` times the one byte in hex.
std::string repeated(const char* hex_byte, int count)
{
    std::string hex;
    for (int i = 0; i < count; ++i)
        hex += hex_byte;
    return hex;
}

class QueryTest : public ::testing::Test {
protected:
    // One printer on the simulator's port, its driver in the library's folder.
    void install(const Simulator& printer, const char* channels, const std::string& more = "")
    {
        ASSERT_NE(printer.port(), 0) << "the simulator did not start";
        const std::string data = setup_.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", channels, more);
        setup_.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    }

    // Runs the query over a stale block; the block comes back whole.
    bool query(const wchar_t* port = L"IP_127.0.0.1")
    {
        std::fill(std::begin(block_), std::end(block_), 0xAA);
        return query_printer_hc_info(kModel, port, block_);
    }

    Bytes block_start(std::size_t count) const { return Bytes(block_, block_ + count); }
    bool block_is_zero_from(std::size_t start) const
    {
        for (std::size_t i = start; i < kHcInfoSize; ++i)
            if (block_[i] != 0)
                return false;
        return true;
    }

    PrinterSetup setup_;
    unsigned char block_[kHcInfoSize];
};

class QueryChannelTest : public QueryTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QueryChannelTest, BlockArrivesByteForByte)
{
    Simulator printer({"--block", "0011223344556677889900ff"});
    install(printer, GetParam());
    EXPECT_TRUE(query());
    EXPECT_EQ(block_start(12), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x00, 0xFF}));
    EXPECT_TRUE(block_is_zero_from(12));
    EXPECT_EQ(g_RQEntryPoints[kRQSend], nullptr);
}

TEST_P(QueryChannelTest, LargestBlockArrivesWhole)
{
    // N = 240: a 256-byte frame, which the SNMP agent sends with a long-form
    // length (04 82 01 00).
    Simulator printer({"--block", repeated("5a", 239)});
    install(printer, GetParam());
    EXPECT_TRUE(query());
    EXPECT_EQ(block_start(239), Bytes(239, 0x5A));
    EXPECT_TRUE(block_is_zero_from(239));
}

TEST_P(QueryChannelTest, FirstFrameWithALongFormLength)
{
    // N = 112 makes the frame 128 bytes, the first the agent sends as 04 81 80.
    Simulator printer({"--block", repeated("a5", 111)});
    install(printer, GetParam());
    EXPECT_TRUE(query());
    EXPECT_EQ(block_start(111), Bytes(111, 0xA5));
    EXPECT_TRUE(block_is_zero_from(111));
}

// SNMP; raw; neither kind listed, so kind 0, which this library speaks raw;
// raw and SNMP in decimal with leading zeros, which are no octal.
INSTANTIATE_TEST_SUITE_P(Channels, QueryChannelTest,
                         ::testing::Values("4", "0x10000005", "0,7", "0268435461", "010,004"));

struct FaultCase {
    const char* fault;
    const char* channels;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault << " on " << c.channels; }

class QueryFaultTest : public QueryTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(QueryFaultTest, LeavesTheBlockInvalidAndClear)
{
    Simulator printer({"--fault", GetParam().fault});
    install(printer, GetParam().channels);
    EXPECT_FALSE(query());
    EXPECT_TRUE(block_is_zero_from(0));
}

static const FaultCase kFaults[] = {
    {"silent", "4"},
    {"silent", "0x10000005"},
    {"malformed", "4"},
    {"malformed", "0x10000005"},
    {"short", "4"},
    {"short", "0x10000005"},
    {"huge-length", "0x10000005"},
    {"wrong-oid", "4"},
};

INSTANTIATE_TEST_SUITE_P(Faults, QueryFaultTest, ::testing::ValuesIn(kFaults));

struct KeptOpenCase {
    const char* what;
    std::vector<std::string> args;
    bool valid;
    std::size_t block_length;  // bytes of 0x5A at the block's start
};

void PrintTo(const KeptOpenCase& c, std::ostream* os) { *os << c.what; }

class QueryKeptOpenTest : public QueryTest, public ::testing::WithParamInterface<KeptOpenCase> {};

TEST_P(QueryKeptOpenTest, RawReplyEndsWithItsFrame)
{
    // The printer sends its frame and keeps the connection open: the frame
    // itself ends the reply, long before the link's timeouts.
    const KeptOpenCase& c = GetParam();
    std::vector<std::string> args = {"--keep-open"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Simulator printer(args);
    install(printer, "0x10000005");
    EXPECT_EQ(query(), c.valid);
    EXPECT_EQ(block_start(c.block_length), Bytes(c.block_length, 0x5A));
    EXPECT_TRUE(block_is_zero_from(c.block_length));
}

static const KeptOpenCase kKeptOpen[] = {
    {"small frame", {"--block", "5a5a5a"}, true, 3},
    {"largest frame", {"--block", repeated("5a", 239)}, true, 239},
    {"bad trailer", {"--block", "5a5a5a", "--fault", "malformed"}, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Frames, QueryKeptOpenTest, ::testing::ValuesIn(kKeptOpen));

struct EndCase {
    const char* what;
    std::vector<std::string> args;  // the simulator's
    const char* channels;
    const wchar_t* port;  // the configured port
    const char* library;
    HcQueryEnd end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class QueryEndTest : public QueryTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(QueryEndTest, SaysHowTheQueryEnded)
{
    const EndCase& c = GetParam();
    Simulator printer(c.args);
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string data = setup_.write_data_file("VKRZ61.INI", c.library, c.channels);
    setup_.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    HcQueryEnd end = HcQueryEnd::valid;
    EXPECT_EQ(query_printer_hc_info(kModel, c.port, block_, &end), c.end == HcQueryEnd::valid);
    EXPECT_EQ(end, c.end);
}

static const EndCase kEnds[] = {
    {"valid over SNMP", {}, "4", L"IP_127.0.0.1", "VKRQAPI.DLL", HcQueryEnd::valid},
    {"valid over raw", {}, "0x10000005", L"", "VKRQAPI.DLL", HcQueryEnd::valid},
    {"printer on a longer address", {}, "4", L"IP_127.0.0.12", "VKRQAPI.DLL", HcQueryEnd::no_printer},
    {"library missing", {}, "4", L"IP_127.0.0.1", "MISSING.DLL", HcQueryEnd::no_library},
    {"no channel offered", {}, "", L"IP_127.0.0.1", "VKRQAPI.DLL", HcQueryEnd::no_channel},
    {"silent over SNMP", {"--fault", "silent"}, "4", L"IP_127.0.0.1", "VKRQAPI.DLL", HcQueryEnd::no_answer},
    {"silent over raw", {"--fault", "silent"}, "0x10000005", L"IP_127.0.0.1", "VKRQAPI.DLL", HcQueryEnd::no_answer},
    {"bad trailer over SNMP",
     {"--fault", "malformed"},
     "4",
     L"IP_127.0.0.1",
     "VKRQAPI.DLL",
     HcQueryEnd::invalid_answer},
    {"bad trailer over raw",
     {"--fault", "malformed"},
     "0x10000005",
     L"IP_127.0.0.1",
     "VKRQAPI.DLL",
     HcQueryEnd::invalid_answer},
    {"another identifier", {"--fault", "wrong-oid"}, "4", L"IP_127.0.0.1", "VKRQAPI.DLL", HcQueryEnd::invalid_answer},
};

INSTANTIATE_TEST_SUITE_P(Ends, QueryEndTest, ::testing::ValuesIn(kEnds));

// A printer that refuses the datagram or the connection, or resets it,
// answers at once, and the query says so rather than calling it silence.
struct RefusalCase {
    const char* what;
    const char* channels;
    bool reset;  // a printer that resets its connections; else a closed port
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class QueryRefusalTest : public QueryTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(QueryRefusalTest, IsNoSilence)
{
    const RefusalCase& c = GetParam();
    printer_test::ClosedPort closed;
    printer_test::ResettingPrinter resetting;
    ASSERT_NE(closed.port(), 0);
    ASSERT_NE(resetting.port(), 0);
    const std::string data = setup_.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", c.channels);
    setup_.add_printer("Plotter", "LPT1:," + (c.reset ? resetting.port_name() : closed.port_name()), "VELKO RZ61M28K",
                       "R:\\VKRZ61.DLL", data);
    HcQueryEnd end = HcQueryEnd::valid;
    std::fill(std::begin(block_), std::end(block_), 0xAA);
    EXPECT_FALSE(query_printer_hc_info(kModel, L"IP_127.0.0.1", block_, &end));
    EXPECT_EQ(end, HcQueryEnd::refused);
    EXPECT_TRUE(block_is_zero_from(0));
}

static const RefusalCase kRefusals[] = {
    {"datagram refused", "4", false},
    {"connection refused", "0x10000005", false},
    {"connection reset", "0x10000005", true},
};

INSTANTIATE_TEST_SUITE_P(Refusals, QueryRefusalTest, ::testing::ValuesIn(kRefusals));

// A network that fails on the way to the printer is no silence and no
// answer: the query says which step failed and the system's reason. The
// library's sockets fail as told by RQCOMM_FAIL.
struct NetworkCase {
    const char* what;
    const char* channels;
    const char* step;  // the socket call that fails
    int error;
    HcQueryEnd end;
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.what; }

class QueryNetworkTest : public QueryTest, public ::testing::WithParamInterface<NetworkCase> {
protected:
    void TearDown() override { unsetenv("RQCOMM_FAIL"); }
};

TEST_P(QueryNetworkTest, SaysWhichStepFailedAndWhy)
{
    const NetworkCase& c = GetParam();
    Simulator printer;
    install(printer, c.channels);
    setenv("RQCOMM_FAIL", (std::string(c.step) + ":" + std::to_string(c.error)).c_str(), 1);
    HcQueryEnd end = HcQueryEnd::valid;
    int reason = 0;
    std::fill(std::begin(block_), std::end(block_), 0xAA);
    EXPECT_FALSE(query_printer_hc_info(kModel, L"IP_127.0.0.1", block_, &end, &reason));
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(reason, c.error);
    EXPECT_TRUE(block_is_zero_from(0));
}

static const NetworkCase kNetwork[] = {
    {"no route for the answer over SNMP", "4", "recv", EHOSTUNREACH, HcQueryEnd::unreachable},
    {"no route for the answer over raw", "0x10000005", "recv", EHOSTUNREACH, HcQueryEnd::unreachable},
    {"the wait for the answer fails", "4", "poll", ENOMEM, HcQueryEnd::unreachable},
    {"no route for the connection", "0x10000005", "connect", EHOSTUNREACH, HcQueryEnd::unreachable},
    {"datagram not sent", "4", "send", ENETUNREACH, HcQueryEnd::not_sent},
    {"raw request not sent", "0x10000005", "send", ENOBUFS, HcQueryEnd::not_sent},
    {"connection reset while sending", "0x10000005", "send", ECONNRESET, HcQueryEnd::refused},
};

INSTANTIATE_TEST_SUITE_P(Failures, QueryNetworkTest, ::testing::ValuesIn(kNetwork));

// A multicast address takes no connection: the network says so at once.
TEST_F(QueryTest, MulticastAddressCannotBeReached)
{
    const std::string data = setup_.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "0x10000005");
    setup_.add_printer("Plotter", "IP_224.0.0.1:9100", "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    HcQueryEnd end = HcQueryEnd::valid;
    int reason = 0;
    EXPECT_FALSE(query_printer_hc_info(kModel, L"IP_224.0.0.1", block_, &end, &reason));
    EXPECT_EQ(end, HcQueryEnd::unreachable);
    EXPECT_EQ(reason, ENETUNREACH);
}

TEST_F(QueryTest, ListOrderChoosesTheChannel)
{
    // The wrong identifier only spoils SNMP replies.
    Simulator printer({"--fault", "wrong-oid"});
    install(printer, "0x10000005,4");
    EXPECT_TRUE(query());
    install(printer, "4,0x10000005");
    EXPECT_FALSE(query());
}

TEST_F(QueryTest, CommunityComesFromTheDataFile)
{
    Simulator printer({"--community", "quay17"});
    install(printer, "4", "RQSnmpCommunity=quay17\n");
    EXPECT_TRUE(query());
}

TEST_F(QueryTest, NoMatchingPrinterLoadsNothing)
{
    Simulator printer;
    install(printer, "4");
    const int modules = win32::loaded_module_count();
    EXPECT_FALSE(query(L"IP_10.1.1.1"));
    EXPECT_FALSE(query_printer_hc_info(L"VELKO RZ61M28K HDI", L"", block_));
    EXPECT_EQ(win32::loaded_module_count(), modules);
    EXPECT_TRUE(block_is_zero_from(0));
    // And the printer is there after all.
    EXPECT_TRUE(query(L""));
    EXPECT_EQ(win32::loaded_module_count(), modules);
}

TEST_F(QueryTest, TextsBeyondTheCodePageOrTheBufferEndTheQuery)
{
    Simulator printer;
    install(printer, "4");
    EXPECT_FALSE(query(L"IP_\x4E00"));
    EXPECT_FALSE(query(std::wstring(256, L'I').c_str()));
}

}  // namespace
