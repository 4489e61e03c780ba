/*
 * Plays the answering side of a one-page shared-memory exchange on a thread of its own. The thread
 * retries until the page file can be mapped, waits for a request in the flags byte, passes a copy
 * to the script and writes the reply over the same page. The request list is shared with the test
 * thread under a mutex, and the destructor ends the loop through an atomic flag before it joins.
 */
#include "page_server.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

PageServer::PageServer(std::string path, Script script)
    : mPath(std::move(path)), mScript(std::move(script)), mThread([this] { Loop(); }) {}

PageServer::~PageServer() {
    mStop = true;
    mThread.join();
}

std::vector<PageRequest> PageServer::Requests() const {
    std::lock_guard<std::mutex> g(mLock);
    return mRequests;
}

void PageServer::Loop() {
    uint8_t* page = nullptr;
    while (!mStop.load()) {
        if (page == nullptr) {
            int fd = open(mPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4096) {
                void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (p != MAP_FAILED) page = static_cast<uint8_t*>(p);
            }
            if (fd >= 0) close(fd);
            if (page == nullptr) {
                usleep(1000);
                continue;
            }
        }
        uint8_t flags = __atomic_load_n(&page[0], __ATOMIC_ACQUIRE);
        // Bit 0 marks a request and bit 1 an answer, so 1 is served while 0, 2 and 3 are waited
        // out.
        if ((flags & 1) == 0 || (flags & 2) != 0) {
            usleep(500);
            continue;
        }
        PageRequest r;
        r.flags = flags;
        memcpy(r.zero, page + 1, 3);
        r.size = static_cast<uint32_t>(page[4]) | static_cast<uint32_t>(page[5]) << 8 |
                 static_cast<uint32_t>(page[6]) << 16 | static_cast<uint32_t>(page[7]) << 24;
        r.payload.assign(page + 8, page + 8 + (r.size <= 4088 ? r.size : 4088));
        PageReply reply = mScript ? mScript(r) : PageReply{{0, 0, 0, 0}, -1};
        {
            std::lock_guard<std::mutex> g(mLock);
            mRequests.push_back(r);
        }
        size_t n = reply.payload.size() < 4088 ? reply.payload.size() : 4088;
        if (n > 0) memcpy(page + 8, reply.payload.data(), n);
        uint32_t size = reply.size >= 0 ? static_cast<uint32_t>(reply.size)
                                        : static_cast<uint32_t>(reply.payload.size());
        for (int i = 0; i < 4; ++i) page[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        // This store has to come last: a reader that sees the 2 with acquire ordering also sees
        // the size and payload written before it.
        __atomic_store_n(&page[0], static_cast<uint8_t>(2), __ATOMIC_RELEASE);
    }
    if (page != nullptr) munmap(page, 4096);
}
