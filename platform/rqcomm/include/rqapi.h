/* The interface of the printer maker's communication library as the
 * printer's Windows driver installs it: nine exported functions, found by
 * name, results as 32-bit signed integers. A printer is named by its
 * Windows printer name in the ANSI code page; the leading argument 1 of the
 * channel functions selects the local spooler. */
#ifndef VELKO_RQAPI_H
#define VELKO_RQAPI_H

#include <stdint.h>

/* Channel kinds: replies wrapped in SNMP version 1 over UDP, and raw bytes
 * over a TCP connection. */
#define RQ_CHANNEL_SNMP 4
#define RQ_CHANNEL_RAW 0x10000005

/* Results. RQ_MORE_DATA answers a size query: the size is stored. */
#define RQ_OK 0
#define RQ_ERR_PARAM (-1)
#define RQ_ERR_TIMEOUT (-2)
#define RQ_ERR_NO_PRINTER (-3)
#define RQ_MORE_DATA (-4)
#define RQ_ERR_OVERFLOW (-5)
#define RQ_ERR_CHANNEL (-6)
#define RQ_ERR_IO (-7)
#define RQ_ERR_NOT_READY (-8)
/* The printer refused or reset the connection, or refused the datagram
 * (nothing listens on its port): an answer of sorts, not silence. */
#define RQ_ERR_REFUSED (-9)
/* The request did not go out whole for a reason of the system's (the
 * printer itself did not refuse it): nothing was asked. */
#define RQ_ERR_SEND (-10)

/* RQ_ERR_IO, RQ_ERR_SEND and RQ_ERR_REFUSED leave the system's error number
 * (errno: EHOSTUNREACH, ECONNRESET, ...) in the thread's last error, where
 * GetLastError finds it, as the socket layer does on Windows. */

/* One entry of a channel list: the kind, then 4 bytes the caller ignores. */
#define RQ_CHANNEL_ENTRY_SIZE 8

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*RQInitializeFn)(void);
typedef void (*RQReleaseFn)(void);
/* IEEE 1284 device id text; a null buffer asks for its size. */
typedef int32_t (*RQGetDeviceIDFn)(int32_t spooler, const char* printer, char* buffer, int32_t* size);
/* A null list asks for the list's size in bytes (RQ_MORE_DATA); else the
 * number of entries stored, the size cut to whole entries. */
typedef int32_t (*RQGetAvailableChannelFn)(int32_t spooler, const char* printer, void* list, int32_t* size);
/* A channel handle above 0, or an error. */
typedef int32_t (*RQOpenChannelFn)(int32_t spooler, const char* printer, int32_t kind);
typedef int32_t (*RQCloseChannelFn)(int32_t channel);
/* The number of bytes sent, or an error: RQ_ERR_REFUSED when the printer
 * refused or reset the connection, RQ_ERR_SEND when the request did not go
 * out whole for another reason. */
typedef int32_t (*RQSendFn)(int32_t channel, const void* data, int32_t length);
/* A null buffer waits for the reply and stores its size (RQ_MORE_DATA);
 * else the reply's bytes, at most *size of them (a longer reply is refused
 * with RQ_ERR_OVERFLOW), and their number, also stored in *size. Silence
 * until the timeout is RQ_ERR_TIMEOUT, a refusal or reset RQ_ERR_REFUSED. */
typedef int32_t (*RQReceiveFn)(int32_t channel, void* buffer, int32_t* size, int32_t timeout_ms);
/* 1 in *status while the channel is open. */
typedef int32_t (*RQGetStatusFn)(int32_t channel, int32_t* status);

#ifdef __cplusplus
}
#endif

#endif
