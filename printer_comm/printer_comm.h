// CPrinterComm: the plug-in's link to one Windows printer through the
// maker's communication library. It finds the printer by driver name and
// port, loads the library the printer's driver names in its data file,
// opens a channel, carries one request and its reply (inside an SNMP
// version 1 GetRequest on an SNMP channel, as raw bytes on any other),
// and closes and unloads again. No operation raises or shows a message:
// every failure is a result value.
#ifndef VELKO_PRINTER_COMM_H
#define VELKO_PRINTER_COMM_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "hc_info.h"
#include "rqapi.h"

// The library's nine entry points in their export order; Bind fills the
// table, Unbind clears it. Process-wide, so one link is bound at a time.
enum RQEntryPoint {
    kRQInitialize,
    kRQRelease,
    kRQGetDeviceID,
    kRQGetAvailableChannel,
    kRQOpenChannel,
    kRQCloseChannel,
    kRQSend,
    kRQReceive,
    kRQGetStatus,
    kRQEntryPointCount
};
extern FARPROC g_RQEntryPoints[kRQEntryPointCount];

// The part of a printer's comma-separated port list that names `port`:
// one equal to it, or to it with a service port added (":" and digits, as
// in "IP_10.0.0.1:9100"), blanks around the part aside. A port is never
// found inside a longer one: "IP_10.0.0.1" is not on "IP_10.0.0.12".
// Empty when no part names it.
std::wstring port_in_list(const wchar_t* ports, const std::wstring& port);

class CPrinterComm {
public:
    // Sizes of the buffers the callers hand in.
    static constexpr int kPrinterNameSize = 128;
    static constexpr int kReplySize = 256;
    // An SNMP reply is the whole GetResponse around the value: room for the
    // largest frame (256 bytes, its length in long form) with the identifier
    // and a community of up to 127 bytes.
    static constexpr int kSnmpReplySize = 512;
    // The library waits this long for an SNMP reply and for the size of a raw
    // reply, and this long for a raw reply's data.
    static constexpr int32_t kReplyTimeoutMs = 5000;
    static constexpr int32_t kRawDataTimeoutMs = 10000;

    CPrinterComm();
    ~CPrinterComm() = default;
    CPrinterComm(const CPrinterComm&) = delete;
    CPrinterComm& operator=(const CPrinterComm&) = delete;

    // The first local printer whose driver name equals `model` whole (byte for
    // byte in the ANSI code page) and whose port list names `port` (see
    // port_in_list; an empty port matches any). Its name goes to `out`;
    // answers its byte count with the terminator, or -1. With `found`, also
    // that printer as listed, so that a caller names the one it talks to.
    int FindPrinterByDriverAndPort(const char* model, const char* port, char (&out)[kPrinterNameSize],
                                   FoundPrinter* found = nullptr);

    // Full path of the communication library: the folder of the printer's
    // driver joined with the plain file name its data file gives (section
    // "PrinterDriverData", key "RQAPIB6Namex86"); empty when any of it is
    // missing or unsafe. Also takes the SNMP community from the same file.
    std::wstring GetCommLibraryPath(const char* printer);

    // Loads the library by that path and binds its entry points: 0 when bound
    // and initialised, -1 on a null name, a load failure or a missing entry
    // point, else the library's RQInitialize result. A link still holding a
    // library from an earlier Bind releases it first, as Unbind does.
    int Bind(const char* printer);

    // Opens the first listed channel of kind 4 or 0x10000005 (list order
    // decides; kind 0 when neither is listed). 0 with the handle stored, else
    // non-zero; when RQOpenChannel itself failed, its result is in *handle.
    int OpenChannel(int32_t* handle);

    // Sends the request and receives its reply into `reply` (kReplySize
    // bytes): the reply's length when above 0, else a failure.
    int Transact(int32_t handle, const unsigned char* request, int length, unsigned char* reply);

    // An SNMP version 1 GetRequest for the information object followed by the
    // suffix's sub-identifiers, with a NULL value. Answers the message length
    // (n + 47 with the default community); -1 for a null or empty suffix, a
    // suffix byte that is not a one-byte sub-identifier or a message whose
    // lengths would not fit one byte each; the length without writing
    // anything when `size` is smaller.
    int BuildSnmpGetRequest(const unsigned char* suffix, int n, unsigned char* out, int size);

    // The value of the reply's variable binding for the last request's
    // identifier, leading zero bytes removed (a value of zero bytes only
    // stays whole), into `out` (kReplySize bytes). The value's BER length is
    // read in short form or in long form with one or two length bytes.
    // Answers the number of bytes copied; -1 for a null argument, an
    // identifier not in the reply, a length or value that reaches past
    // `length`, or a value longer than `out`.
    int ParseSnmpValue(const unsigned char* reply, int length, unsigned char* out);

    // RQCloseChannel's result; -1 when not bound.
    int CloseChannel(int32_t handle);

    // Releases exactly what was acquired; safe in every state.
    void Unbind();

private:
    HMODULE m_hCommLib;
    char* m_pszPrinterName;
    int32_t m_nChannelType;
    unsigned char m_expectedOid[256];
    uint8_t m_nExpectedOidLen;
    // The SNMP community in the ANSI code page; empty when the data file's
    // value cannot be used, which stops every SNMP request.
    std::string m_community;
};

#endif
