// Media source and media size selection at the start of a picture.
#include "device_fixture.h"

namespace {

// Each parameter holds a source name for the host setup, the m_media_source the device should then
// hold, and the m_media_source_code.
class MediaSource : public DeviceFixture, public ::testing::WithParamInterface<std::tuple<const wchar_t*, int, int>> {};

TEST_P(MediaSource, NameGivesTypeAndCode)
{
    HostSetup s;
    s.source = std::get<0>(GetParam());
    start(s);
    // Presetting 9, which no case expects, shows that read_media_source writes the field instead
    // of leaving what was there.
    dev->m_media_source = 9;
    dev->read_media_source();
    EXPECT_EQ(dev->m_media_source, std::get<1>(GetParam()));
    EXPECT_EQ(dev->m_media_source_code, std::get<2>(GetParam()));
}

// Only the names P0 to P3 as written give their source. A lowercase name, a trailing space or an
// empty name each give source 0 and code 0.
INSTANTIATE_TEST_SUITE_P(Names, MediaSource,
                         ::testing::Values(std::make_tuple(L"P0", 0, 530), std::make_tuple(L"P1", 1, 256),
                                           std::make_tuple(L"P2", 2, 531), std::make_tuple(L"P3", 3, 4),
                                           std::make_tuple(L"p2", 0, 0), std::make_tuple(L"P2 ", 0, 0),
                                           std::make_tuple(L"", 0, 0)));

// One media size case: the host's media name and source, the Device_ID long the device reads, and
// the row before and after reading.
struct SizeCase {
    const wchar_t* name;
    const wchar_t* source;
    int device_id;
    int kept_row;  // the row before the picture
    int row;       // the row after it
};

class MediaSize : public DeviceFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MediaSize, NameSelectsTheRow)
{
    const SizeCase& c = GetParam();
    HostSetup s;
    s.media_name = c.name;
    s.source = c.source;
    s.longs = {{L"Device_ID", c.device_id}};
    start(s);
    // The preset row lets a case tell whether read_media_size replaces the row or keeps it. For
    // example, "User" keeps the preset 3 and Device_ID 3 keeps -1.
    dev->m_media_size_row = c.kept_row;
    // The source is read first because the row depends on it as well as on the name and Device_ID.
    // For example, "Poster" gives 19 from P0 and 6 from P2.
    dev->read_media_source();
    dev->read_media_size();
    EXPECT_EQ(dev->m_media_size_row, c.row);
}

// "User-Poster" gives row 26 but "user-Poster" keeps the preset, so the name is matched case by
// case. ARCH_A_Roll_Paper_Portrait gives 16 with Device_ID 1 or 2 but 12 with 0.
INSTANTIATE_TEST_SUITE_P(Names, MediaSize,
                         ::testing::Values(SizeCase{L"User-Poster", L"P0", 1, 3, 26},
                                           SizeCase{L"User-", L"P3", 0, 3, 11}, SizeCase{L"User", L"P0", 1, 3, 3},
                                           SizeCase{L"user-Poster", L"P0", 1, 3, 3},
                                           SizeCase{L"A4_Roll_Paper_Portrait (Extra)", L"P0", 0, 5, 0},
                                           SizeCase{L"ARCH_A_Roll_Paper_Portrait", L"P0", 1, 0, 16},
                                           SizeCase{L"ARCH_A_Roll_Paper_Portrait", L"P0", 2, 0, 16},
                                           SizeCase{L"ARCH_A_Roll_Paper_Portrait", L"P0", 0, 0, 12},
                                           SizeCase{L"A0_Roll_Paper_Portrait", L"P0", 0, 4, 4},
                                           SizeCase{L"A4_Roll_Paper_Portrait", L"P3", 0, 2, 2},
                                           SizeCase{L"ARCH_E_Roll_Borderless_Portrait", L"P2", 1, 0, 9},
                                           // No match and no row yet, or a row outside this table: UserDefined.
                                           SizeCase{L"Poster", L"P0", 0, -1, 19}, SizeCase{L"Poster", L"P2", 0, 20, 6},
                                           // Device_ID outside 0 to 2 selects no table: the row stays.
                                           SizeCase{L"A4_Roll_Paper_Portrait", L"P0", 3, -1, -1}));

// A single begin reads source, media size, copies and colour mode from the host. With colors 2,
// m_is_color is 0, and the paper kinds come from the mono longs (6 and 7), not from mk_color (4).
TEST_F(DeviceFixture, PictureReadsMediaColourAndCopies)
{
    HostSetup s;
    s.source = L"P1";
    s.media_name = L"A3_Save_Roll_Paper";
    s.copies = 3;
    s.colors = 2;
    s.longs = {{L"PaperKindMode_mk_color", 4}, {L"PaperKindMode_mk_mono", 6}, {L"PaperKindMode_pk_mono", 7}};
    start(s);
    begin();
    EXPECT_EQ(dev->m_media_source, 1);
    EXPECT_EQ(dev->m_media_size_row, 1);
    EXPECT_EQ(dev->m_copies, 3);
    EXPECT_EQ(dev->m_is_color, 0);
    EXPECT_EQ(dev->m_paper_kind_mk, 6);
    EXPECT_EQ(dev->m_paper_kind_pk, 7);
}

}
