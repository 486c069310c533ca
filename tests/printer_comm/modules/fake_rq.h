// A scripted stand-in of the communication library for the link's unit
// tests: the test loads the module itself, fills the script through
// FakeRQState() and reads back what the link asked for.
#ifndef VELKO_TESTS_FAKE_RQ_H
#define VELKO_TESTS_FAKE_RQ_H

#include <stdint.h>

struct FakeRQ {
    // Script.
    int32_t initialize_answer;
    int32_t size_answer;  // answer of the channel-size query
    int32_t kinds[8];     // the channel list
    int32_t kind_count;
    int32_t count_answer;       // below 0: the number of entries stored
    int32_t open_answer;        // the handle RQOpenChannel gives
    int32_t send_shortfall;     // bytes RQSend leaves unsent
    unsigned char reply[1024];  // what RQReceive delivers
    int32_t reply_length;
    // Record.
    int32_t open_calls;
    int32_t opened_kind;
    unsigned char sent[512];
    int32_t sent_length;
    int32_t data_receives;  // RQReceive calls with a buffer
    int32_t closed_handle;
    int32_t releases;
};

typedef FakeRQ* (*FakeRQStateFn)(void);

#endif
