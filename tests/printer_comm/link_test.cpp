// CPrinterComm's steps one at a time: finding the printer, the library's
// path, binding, channel choice and the transaction, against the scripted
// library (modules/fake_rq.cpp).
#include <gtest/gtest.h>
#include <win32_host.h>

#include <cstring>
#include <string>
#include <ostream>
#include <vector>

#include "fake_rq.h"
#include "printer_comm.h"
#include "printer_setup.h"

namespace {

using Bytes = std::vector<unsigned char>;
using printer_test::PrinterSetup;

// The six-byte request sent by every transaction below; a raw channel must send it unchanged.
const unsigned char kHc[] = {0x68, 0x63, 0x02, 0x00, 0x01, 0x00};

// ---- Finding the printer ----

class FindPrinterTest : public ::testing::Test {
protected:
    // name_ is cleared first, so a name left from an earlier call cannot satisfy the STREQ checks.
    int find(const char* model, const char* port)
    {
        std::memset(name_, 0, sizeof name_);
        // The result is the name's length plus its terminator ("Office" gives 7, "Hall" gives 5),
        // or -1 when no printer matches.
        return link_.FindPrinterByDriverAndPort(model, port, name_);
    }
    PrinterSetup setup_;
    CPrinterComm link_;
    char name_[CPrinterComm::kPrinterNameSize];
};

TEST_F(FindPrinterTest, FirstPrinterOfTheDriverWhosePortContainsTheText)
{
    setup_.add_printer("Other", "IP_10.0.0.9", "VELKO RZ61");
    setup_.add_printer("Hall", "LPT1:,IP_10.0.0.1", "VELKO RZ61M28K");
    setup_.add_printer("Office", "IP_10.0.0.2,COM1:", "VELKO RZ61M28K");
    setup_.add_printer("Office copy", "IP_10.0.0.2", "VELKO RZ61M28K");
    EXPECT_EQ(find("VELKO RZ61M28K", "IP_10.0.0.2"), 7);
    EXPECT_STREQ(name_, "Office");
    EXPECT_EQ(find("VELKO RZ61M28K", "LPT1:"), 5);
    EXPECT_STREQ(name_, "Hall");
    // An empty port text matches the first printer of the driver.
    EXPECT_EQ(find("VELKO RZ61M28K", ""), 5);
    EXPECT_STREQ(name_, "Hall");
    EXPECT_EQ(find("VELKO RZ61M28K", "IP_10.0.0.9"), -1);
}

TEST_F(FindPrinterTest, DriverNamesCompareWholeAndWithCase)
{
    setup_.add_printer("A", "IP_1", "VELKO RZ61M28K");
    // Driver names must match whole and with the same case, so a prefix, an extension or lower
    // case each give -1.
    EXPECT_EQ(find("VELKO RZ61", ""), -1);
    EXPECT_EQ(find("VELKO RZ61M28K HDI", ""), -1);
    EXPECT_EQ(find("velko rz61m28k", ""), -1);
}

TEST_F(FindPrinterTest, LongNamesNeverMatchCut)
{
    const std::string long_driver(130, 'D');
    setup_.add_printer("Long driver", "IP_1", long_driver);
    // Its first 127 bytes are not its name.
    EXPECT_EQ(find(long_driver.substr(0, 127).c_str(), ""), -1);
    // A printer whose name does not fit 128 bytes is passed over.
    setup_.add_printer(std::string(128, 'N'), "IP_1", "VELKO");
    setup_.add_printer("Fits", "IP_1", "VELKO");
    // "Fits" gives 5, its four characters plus the terminator.
    EXPECT_EQ(find("VELKO", ""), 5);
    EXPECT_STREQ(name_, "Fits");
}

struct PortCase {
    const char* what;
    const wchar_t* ports;  // the printer's port list
    const wchar_t* port;   // the configured port
    const wchar_t* part;   // the part that names it; empty: none
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.what; }

class PortPartTest : public ::testing::TestWithParam<PortCase> {};

// port_in_list answers the whole list part, trimmed of blanks, that names the configured port,
// case included. That part may carry a ":digits" service port which the configured port lacks; the
// answer is empty when no part matches.
TEST_P(PortPartTest, APortIsAWholePartOfTheList)
{
    EXPECT_EQ(port_in_list(GetParam().ports, GetParam().port), GetParam().part);
}

static const PortCase kPorts[] = {
    {"the whole list", L"IP_127.0.0.1", L"IP_127.0.0.1", L"IP_127.0.0.1"},
    {"a longer address", L"IP_127.0.0.12", L"IP_127.0.0.1", L""},
    {"a longer address with a service port", L"IP_127.0.0.12:16161", L"IP_127.0.0.1", L""},
    {"a shorter address", L"IP_127.0.0.1", L"IP_127.0.0.12", L""},
    {"the second part", L"LPT1:,IP_127.0.0.1", L"IP_127.0.0.1", L"IP_127.0.0.1"},
    {"the first part", L"IP_127.0.0.1,LPT1:", L"IP_127.0.0.1", L"IP_127.0.0.1"},
    {"blanks around parts", L"LPT1: ,  IP_127.0.0.1 ", L"IP_127.0.0.1", L"IP_127.0.0.1"},
    {"the address with a service port", L"LPT1:,IP_127.0.0.1:16161", L"IP_127.0.0.1", L"IP_127.0.0.1:16161"},
    {"the same service port", L"IP_127.0.0.1:16161", L"IP_127.0.0.1:16161", L"IP_127.0.0.1:16161"},
    {"another service port", L"IP_127.0.0.1:16161", L"IP_127.0.0.1:1616", L""},
    {"a colon without digits", L"IP_127.0.0.1:", L"IP_127.0.0.1", L""},
    {"a colon and letters", L"IP_127.0.0.1:x1", L"IP_127.0.0.1", L""},
    {"inside a part", L"MYIP_127.0.0.1", L"IP_127.0.0.1", L""},
    {"across parts", L"LPT1:,COM1:", L":,COM1:", L""},
    {"case counts", L"ip_127.0.0.1", L"IP_127.0.0.1", L""},
    {"an empty list", L"", L"LPT1:", L""},
};

INSTANTIATE_TEST_SUITE_P(Ports, PortPartTest, ::testing::ValuesIn(kPorts));

TEST_F(FindPrinterTest, PortNeverMatchesInsideALongerOne)
{
    setup_.add_printer("Twelve", "IP_127.0.0.12", "VELKO RZ61M28K");
    setup_.add_printer("Twelve on 9100", "LPT1:,IP_127.0.0.12:9100", "VELKO RZ61M28K");
    EXPECT_EQ(find("VELKO RZ61M28K", "IP_127.0.0.1"), -1);
    setup_.add_printer("One", "IP_127.0.0.1:9100", "VELKO RZ61M28K");
    EXPECT_EQ(find("VELKO RZ61M28K", "IP_127.0.0.1"), 4);
    EXPECT_STREQ(name_, "One");
}

TEST_F(FindPrinterTest, NoPrintersAtAll) { EXPECT_EQ(find("VELKO RZ61M28K", ""), -1); }

// ---- The library's path ----

struct PathCase {
    const char* what;
    bool has_key;
    std::string library;  // the data file's value
    std::string driver_path;
    std::wstring expected;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

class LibraryPathTest : public ::testing::TestWithParam<PathCase> {};

// A path results only when the data file's value is a plain file name; it is then joined to the
// folder of an absolute driver path. Every other case, and any unknown printer, gives an empty
// path.
TEST_P(LibraryPathTest, PlainNameInTheDriverFolderOrNothing)
{
    const PathCase& c = GetParam();
    PrinterSetup setup;
    // Without the key, the data file still exists but holds only an unrelated key.
    const std::string data = c.has_key ? setup.write_data_file("VK.INI", c.library, nullptr)
                                       : setup.write_file("VK.INI", "[PrinterDriverData]\nOther=1\n");
    setup.add_printer("Plotter", "IP_1", "VELKO", c.driver_path, data);
    CPrinterComm link;
    EXPECT_EQ(link.GetCommLibraryPath("Plotter"), c.expected);
    EXPECT_EQ(link.GetCommLibraryPath("Unknown"), L"");
}

// The value buffer holds 127 characters, so a value of 127 may have been cut.
const std::string k126 = std::string(122, 'L') + ".DLL";
const std::string k127 = std::string(123, 'L') + ".DLL";

// Worked case: C:\Drivers\W32X86\3\VKRZ61.DLL with VKRQAPI.DLL gives
// C:\Drivers\W32X86\3\VKRQAPI.DLL. Separators, a drive, "..", an empty value or a driver path with
// no folder or no drive each give an empty path.
static const PathCase kPaths[] = {
    {"plain name", true, "VKRQAPI.DLL", "C:\\Drivers\\W32X86\\3\\VKRZ61.DLL", L"C:\\Drivers\\W32X86\\3\\VKRQAPI.DLL"},
    {"backslash", true, "..\\VKRQAPI.DLL", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"slash", true, "sub/VKRQAPI.DLL", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"drive", true, "D:VKRQAPI.DLL", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"full path", true, "C:\\Other\\VKRQAPI.DLL", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"dot dot", true, "..", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"empty value", true, "", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"no key", false, "", "C:\\Drivers\\VKRZ61.DLL", L""},
    {"driver path without a folder", true, "VKRQAPI.DLL", "VKRZ61.DLL", L""},
    {"relative driver path", true, "VKRQAPI.DLL", "Drivers\\VKRZ61.DLL", L""},
    {"126 characters", true, k126, "C:\\D\\X.DLL", L"C:\\D\\" + std::wstring(122, L'L') + L".DLL"},
    {"127 characters", true, k127, "C:\\D\\X.DLL", L""},
};

INSTANTIATE_TEST_SUITE_P(Values, LibraryPathTest, ::testing::ValuesIn(kPaths));

// ---- Binding and talking to the scripted library ----

class ScriptedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test holds its own reference to the module, so the state returned below stays mapped
        // through every Bind and Unbind.
        module_ = LoadLibraryW(L"Q:\\FAKERQ.DLL");
        ASSERT_NE(module_, nullptr);
        // FakeRQState exposes the fake's shared state; assigning a fresh FakeRQ clears the script
        // and counters left by earlier tests.
        fake_ = reinterpret_cast<FakeRQStateFn>(GetProcAddress(module_, "FakeRQState"))();
        *fake_ = FakeRQ();
        // Defaults that let OpenChannel succeed: the size query answers RQ_MORE_DATA, and open
        // hands out handle 3. OpenChannelFailures changes these one at a time.
        fake_->size_answer = RQ_MORE_DATA;
        fake_->count_answer = -1;
        fake_->open_answer = 3;
        use_library("FAKERQ.DLL");
    }
    void TearDown() override
    {
        // Unbind runs before FreeLibrary, so the link releases the library while the test's
        // reference still keeps it loaded.
        link_.Unbind();
        FreeLibrary(module_);
    }

    // Each call registers one more printer named after the file and makes it the current printer.
    void use_library(const std::string& file)
    {
        const std::string data = setup_.write_data_file("FAKE.INI", file, nullptr);
        setup_.add_printer("Fake " + file, "IP_1", "VELKO", "Q:\\FAKEDRV.DLL", data);
        printer_ = "Fake " + file;
    }
    void offer(std::initializer_list<int32_t> kinds)
    {
        fake_->kind_count = 0;
        for (int32_t kind : kinds)
            fake_->kinds[fake_->kind_count++] = kind;
    }
    void reply(const Bytes& bytes)
    {
        std::memcpy(fake_->reply, bytes.data(), bytes.size());
        fake_->reply_length = static_cast<int32_t>(bytes.size());
    }
    // A failed bind is recorded as a test failure, but OpenChannel is still attempted.
    int open(int32_t& handle)
    {
        EXPECT_EQ(link_.Bind(printer_.c_str()), 0);
        return link_.OpenChannel(&handle);
    }

    PrinterSetup setup_;
    HMODULE module_ = nullptr;
    FakeRQ* fake_ = nullptr;
    CPrinterComm link_;
    std::string printer_;
};

TEST_F(ScriptedLinkTest, BindsAllNineAndUnbindReleasesThem)
{
    ASSERT_EQ(link_.Bind(printer_.c_str()), 0);
    for (FARPROC entry : g_RQEntryPoints)
        EXPECT_NE(entry, nullptr);
    link_.Unbind();
    for (FARPROC entry : g_RQEntryPoints)
        EXPECT_EQ(entry, nullptr);
    // The release entry must have run exactly once; a second Unbind must not call it again.
    EXPECT_EQ(fake_->releases, 1);
    // Safe again, and without effect.
    link_.Unbind();
    EXPECT_EQ(fake_->releases, 1);
}

TEST_F(ScriptedLinkTest, BindFailures)
{
    // A null name fails with -1. A nonzero initialize answer, here 7, comes back from Bind
    // unchanged.
    EXPECT_EQ(link_.Bind(nullptr), -1);
    fake_->initialize_answer = 7;
    EXPECT_EQ(link_.Bind(printer_.c_str()), 7);
    link_.Unbind();
    // Unbind runs between attempts because each later Bind targets a different printer and
    // library.
    use_library("FAKERQ_PARTIAL.DLL");
    EXPECT_EQ(link_.Bind(printer_.c_str()), -1);
    link_.Unbind();
    use_library("MISSING.DLL");
    EXPECT_EQ(link_.Bind(printer_.c_str()), -1);
}

struct ChannelCase {
    const char* what;
    std::vector<int32_t> kinds;
    int32_t opened;
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.what; }

class ChannelChoiceTest : public ScriptedLinkTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelChoiceTest, FirstListedSnmpOrRawKindWins)
{
    fake_->kind_count = 0;
    for (int32_t kind : GetParam().kinds)
        fake_->kinds[fake_->kind_count++] = kind;
    int32_t handle = 0;
    EXPECT_EQ(open(handle), 0);
    EXPECT_EQ(handle, 3);
    // opened_kind records the kind passed to the open call. Raw is 0x10000005 and SNMP is 4, as
    // the case names below show; the earlier of the two in the list wins.
    EXPECT_EQ(fake_->opened_kind, GetParam().opened);
}

// When neither kind is listed, the channel is opened with kind 0, and with the default answer it
// still gives handle 3.
static const ChannelCase kChannels[] = {
    {"raw then SNMP", {0x10000005, 4}, 0x10000005},
    {"SNMP then raw", {4, 0x10000005}, 4},
    {"SNMP alone", {4}, 4},
    {"other kinds first", {7, 0x20000005, 4}, 4},
    {"neither", {7, 1}, 0},
    {"none", {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Lists, ChannelChoiceTest, ::testing::ValuesIn(kChannels));

TEST_F(ScriptedLinkTest, OpenChannelFailures)
{
    int32_t handle = -99;
    offer({4});
    // The size query answering 0 wrote no handle: no channel, and not the
    // success that 0 would read as.
    fake_->size_answer = 0;
    EXPECT_EQ(open(handle), -1);
    // With no handle written, no open call may follow.
    EXPECT_EQ(fake_->open_calls, 0);
    link_.Unbind();
    fake_->size_answer = -9;
    // A negative size answer is returned as it is.
    EXPECT_EQ(open(handle), -9);
    link_.Unbind();
    // No channel listed and none opens.
    fake_->size_answer = RQ_MORE_DATA;
    offer({});
    fake_->open_answer = 0;
    EXPECT_EQ(open(handle), -1);
    link_.Unbind();
    // A count beyond the returned size: only the whole entries are read.
    offer({7});
    fake_->count_answer = 5;
    fake_->open_answer = -2;
    EXPECT_EQ(open(handle), 5);
    EXPECT_EQ(fake_->opened_kind, 0);
}

TEST_F(ScriptedLinkTest, RawTransactSendsTheBytesAsTheyAre)
{
    offer({0x10000005});
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 0);
    reply({0x40, 0x42, 0x44});
    unsigned char buffer[256];
    std::memset(buffer, 0xAA, sizeof buffer);
    // The return is the reply's length, 3. The byte after the reply is zero even though the buffer
    // was pre-filled with 0xAA, so Transact terminates the reply.
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), 3);
    EXPECT_EQ(Bytes(fake_->sent, fake_->sent + fake_->sent_length), Bytes(kHc, kHc + 6));
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x40, 0x42, 0x44, 0x00}));
    EXPECT_EQ(link_.CloseChannel(handle), 0);
    EXPECT_EQ(fake_->closed_handle, 3);
}

TEST_F(ScriptedLinkTest, RawRepliesLargerThanTheBufferAreRefused)
{
    offer({0x10000005});
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 0);
    reply(Bytes(257, 0x40));
    unsigned char buffer[256];
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), -1);
    // No data receive took place, so a 257-byte reply is refused before its data is read; exactly
    // 256 bytes still fits.
    EXPECT_EQ(fake_->data_receives, 0);
    reply(Bytes(256, 0x40));
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), 256);
}

TEST_F(ScriptedLinkTest, ShortSendIsAFailure)
{
    // Both kinds are tried; Unbind at the end of each pass makes the next open bind afresh.
    for (int32_t kind : {0x10000005, 4}) {
        offer({kind});
        int32_t handle = 0;
        ASSERT_EQ(open(handle), 0);
        fake_->send_shortfall = 1;
        reply({0x40});
        unsigned char buffer[256];
        // Part of the request went out: a failure, not a count of bytes.
        EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), -1) << kind;
        EXPECT_EQ(fake_->data_receives, 0);
        link_.Unbind();
    }
}

TEST_F(ScriptedLinkTest, SnmpTransactReturnsTheBindingsValue)
{
    offer({4});
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 0);
    Bytes datagram = {0x30, 0x2D, 0x02, 0x01, 0x00, 0x04, 0x06, 'h',  'a',  'r',  'b',  'o',  'r',  0xA2,
                      0x20, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x15, 0x30, 0x13,
                      0x06, 0x15, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01, 0x02, 0x02, 0x2C, 0x01,
                      0x01, 0x02, 0x01, 0x68, 0x63, 0x02, 0x00, 0x01, 0x00, 0x04, 0x03, 0x00, 0x41, 0x42};
    reply(datagram);
    unsigned char buffer[256];
    // The return is the value's length, 2. sent_length shows that the six-byte request goes out
    // inside a 53-byte message.
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), 2);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x41, 0x42}));
    EXPECT_EQ(fake_->sent_length, 53);
    // A datagram beyond the 512-byte buffer is not taken: the library's
    // overflow answer comes back as it is.
    datagram.resize(513, 0x00);
    reply(datagram);
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), RQ_ERR_OVERFLOW);
}

TEST_F(ScriptedLinkTest, SnmpTransactTakesTheLargestFrame)
{
    // A 256-byte value (a frame with N = 240) in a GetResponse whose lengths
    // an agent writes in long form: value 04 82 01 00, binding 283 bytes,
    // bindings 287, PDU 300, message 315; 319 bytes in all.
    offer({4});
    int32_t handle = 0;
    ASSERT_EQ(open(handle), 0);
    Bytes datagram = {0x30, 0x82, 0x01, 0x3B, 0x02, 0x01, 0x00, 0x04, 0x06, 'h',  'a',  'r',  'b',  'o',  'r',  0xA2,
                      0x82, 0x01, 0x2C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x82, 0x01, 0x1F,
                      0x30, 0x82, 0x01, 0x1B, 0x06, 0x15, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x9A, 0x2D, 0x01, 0x02, 0x02,
                      0x2C, 0x01, 0x01, 0x02, 0x01, 0x68, 0x63, 0x02, 0x00, 0x01, 0x00, 0x04, 0x82, 0x01, 0x00};
    // The value counts down from 255, so a misplaced, dropped or truncated byte shows in the
    // comparison.
    Bytes value(256);
    for (int i = 0; i < 256; ++i)
        value[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
    datagram.insert(datagram.end(), value.begin(), value.end());
    ASSERT_EQ(datagram.size(), 319u);
    reply(datagram);
    unsigned char buffer[256];
    // All 256 value bytes must arrive, filling the buffer exactly.
    EXPECT_EQ(link_.Transact(handle, kHc, 6, buffer), 256);
    EXPECT_EQ(Bytes(buffer, buffer + 256), value);
}

}  // namespace
