// The "hc" reply frame check and the model name the query looks for.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "hc_info.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "@BDC PS\r\nhc:", N little-endian, the N data bytes, ";" and form feed.
Bytes frame(const Bytes& data, int n, unsigned char colon = 0x3A, unsigned char semicolon = 0x3B,
            unsigned char form_feed = 0x0C)
{
    // The header is 12 bytes long; only its last byte is a parameter, so the bad-header case can
    // alter it alone.
    Bytes f = {0x40, 0x42, 0x44, 0x43, 0x20, 0x50, 0x53, 0x0D, 0x0A, 0x68, 0x63, colon};
    // N is written low byte first: 241 gives F1 00, and 0xFFFF gives FF FF.
    f.push_back(static_cast<unsigned char>(n & 0xFF));
    f.push_back(static_cast<unsigned char>(n >> 8));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(semicolon);
    f.push_back(form_feed);
    return f;
}

// Produces 1, 2, …, count as distinct byte values, so a block shifted by one byte shows in the
// comparison.
Bytes counting(int count)
{
    Bytes data;
    for (int i = 0; i < count; ++i)
        data.push_back(static_cast<unsigned char>(i + 1));
    return data;
}

struct FrameCase {
    const char* what;
    Bytes reply;
    int received;  // -1: the reply's size
    bool accepted;
    Bytes block_start;  // the block's first bytes; the rest is zero
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class HcReplyTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(HcReplyTest, AcceptsOnlyWholeFrames)
{
    const FrameCase& c = GetParam();
    unsigned char block[kHcInfoSize];
    // The block is pre-filled with 0xAA, while the expectation is all zeros apart from
    // block_start. accept_hc_reply must therefore zero the whole block, even when it refuses the
    // frame.
    std::fill(std::begin(block), std::end(block), 0xAA);
    const int received = c.received < 0 ? static_cast<int>(c.reply.size()) : c.received;
    EXPECT_EQ(accept_hc_reply(c.reply.data(), received, block), c.accepted);
    Bytes expected(kHcInfoSize, 0);
    std::copy(c.block_start.begin(), c.block_start.end(), expected.begin());
    EXPECT_EQ(Bytes(block, block + kHcInfoSize), expected);
}

Bytes drop_first(Bytes b)
{
    b.erase(b.begin());
    return b;
}

// Worked numbers: for N = 4 with data 07 10 20 30, only 10 20 30 is kept, because the first data
// byte is dropped. The N = 240 frame is 12 + 2 + 240 + 2 = 256 bytes. In the "beyond" case the
// frame has 18 bytes but only 17 count as received. In the trailer case N = 3 puts the trailer at
// data[3..4] and keeps data[1..2].
static const FrameCase kFrames[] = {
    {"N = 1 keeps nothing", frame({0x07}, 1), -1, true, {}},
    {"N = 4 keeps the data after its first byte", frame({0x07, 0x10, 0x20, 0x30}, 4), -1, true, {0x10, 0x20, 0x30}},
    {"N = 0x80 is unsigned", frame(counting(128), 0x80), -1, true, drop_first(counting(128))},
    {"N = 240 fills the buffer", frame(counting(240), 240), -1, true, drop_first(counting(240))},
    {"wrong twelfth header byte", frame({0x07, 0x10}, 2, 0x3B), -1, false, {}},
    {"wrong first trailer byte", frame({0x07, 0x10}, 2, 0x3A, 0x3A), -1, false, {}},
    {"wrong second trailer byte", frame({0x07, 0x10}, 2, 0x3A, 0x3B, 0x0D), -1, false, {}},
    {"N = 0", frame({}, 0), -1, false, {}},
    {"N beyond the bytes received", frame({0x07, 0x10}, 2), 17, false, {}},
    {"the trailer is looked for right after N bytes",
     frame(Bytes{0x07, 0x3B, 0x0C, 0x3B, 0x0C}, 3),
     -1,
     true,
     {0x3B, 0x0C}},
    {"N = 0xFFFF", frame({0x07, 0x10}, 0xFFFF), -1, false, {}},
    {"shorter than a header", Bytes{0x40, 0x42, 0x44}, -1, false, {}},
    {"nothing received", frame({0x07}, 1), 0, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Frames, HcReplyTest, ::testing::ValuesIn(kFrames));

TEST(HcReplyTest, FrameOf241DataBytesIsRefused)
{
    // 257 bytes would not fit the 256-byte reply buffer.
    const Bytes reply = frame(counting(241), 241);
    unsigned char block[kHcInfoSize];
    EXPECT_FALSE(accept_hc_reply(reply.data(), static_cast<int>(reply.size()), block));
}

struct ModelCase {
    const wchar_t* name;
    const wchar_t* model;
};

class HcModelNameTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(HcModelNameTest, TrailingLettersOfTheSetGo) { EXPECT_EQ(hc_model_name(GetParam().name), GetParam().model); }

static const ModelCase kModels[] = {
    {L"VELKO RZ61M28K", L"VELKO RZ61M28K"},
    {L"XJ-2 HDI", L"XJ-2"},
    {L"XJ-HD HDI", L"XJ-"},
    {L"RZ61 ", L"RZ61"},
    {L"RZ61 IDH  D", L"RZ61"},
    {L"RZ6H1", L"RZ6H1"},
    {L"HDI", L""},
    {L"", L""},
    {L"rz61 hdi", L"rz61 hdi"},
};

INSTANTIATE_TEST_SUITE_P(Models, HcModelNameTest, ::testing::ValuesIn(kModels));

}  // namespace
