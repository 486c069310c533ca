// The communication library's own answers on loopback sockets, where a
// query alone cannot reach: a printer that resets the connection while a
// request is still going out.
#include <gtest/gtest.h>
#include <win32_host.h>

#include <cerrno>
#include <vector>

#include "printer_comm.h"
#include "printer_setup.h"

namespace {

using printer_test::PrinterSetup;
using printer_test::ResettingPrinter;

// The printer resets once the request has begun to arrive; the request is
// larger than the buffers of both ends hold, so the library is still
// sending. That is the printer's refusal, not a failure of the network.
TEST(LibraryTest, ResetBeforeTheSendCompletesIsARefusal)
{
    PrinterSetup setup;
    ResettingPrinter printer(ResettingPrinter::Reset::after_first_byte);
    ASSERT_NE(printer.port(), 0);
    const std::string data = setup.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "0x10000005");
    setup.add_printer("Plotter", printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    CPrinterComm link;
    ASSERT_EQ(link.Bind("Plotter"), 0);
    int32_t handle = 0;
    ASSERT_EQ(link.OpenChannel(&handle), 0);

    const std::vector<unsigned char> request(64 << 20, 'h');
    const auto send = reinterpret_cast<RQSendFn>(g_RQEntryPoints[kRQSend]);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send(handle, request.data(), static_cast<int32_t>(request.size())), RQ_ERR_REFUSED);
    const DWORD reason = GetLastError();
    EXPECT_TRUE(reason == ECONNRESET || reason == EPIPE) << reason;
    link.CloseChannel(handle);
    link.Unbind();
}

}  // namespace
