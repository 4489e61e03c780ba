// A serving process stand-in on the console's page file: a thread that maps the file, answers
// every request with a scripted reply and keeps a copy of every request it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PageRequest {
    uint8_t flags = 0;
    uint8_t zero[3] = {0, 0, 0};
    uint32_t size = 0;
    std::vector<uint8_t> payload;
};

struct PageReply {
    std::vector<uint8_t> payload;
    int64_t size = -1;  // written as the size when not -1 (else the payload's size)
};

class PageServer {
public:
    using Script = std::function<PageReply(const PageRequest&)>;
    PageServer(std::string path, Script script);
    ~PageServer();
    std::vector<PageRequest> Requests() const;

private:
    void Loop();
    std::string mPath;
    Script mScript;
    mutable std::mutex mLock;
    std::vector<PageRequest> mRequests;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};
