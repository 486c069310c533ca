// A watch over a FIFO planted where the dialogs expect a file: a call left
// waiting on the FIFO's other end is freed after a while and the watch
// says so, so that such a call fails its test instead of hanging the run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoWatch {
public:
    explicit FifoWatch(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~FifoWatch()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // True when something waited on the FIFO until the watch freed it.
    bool fired() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return fired_;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (wake_.wait_for(guard, std::chrono::seconds(20), [this] { return done_; }))
            return;
        fired_ = true;
        guard.unlock();
        // The other end, opened once and closed: a reader waiting to open
        // goes on to the end of the data, a writer to a closed pipe.
        signal(SIGPIPE, SIG_IGN);
        const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    std::string path_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false, fired_ = false;
    std::thread thread_;  // last: it starts once the rest is ready
};
