// A port that records every frame sent and answers with frames a test
// queued, verbatim, so a test controls each answer byte.
#pragma once

#include <cstring>
#include <deque>
#include <vector>

#include "link/dev_opt.h"
#include "veltrix/ret_codes.h"

namespace testsupport {

struct ScriptedPort {
    std::vector<std::vector<uint8_t>> sent;
    std::deque<std::vector<uint8_t>> answers;
    int receives = 0;
    int32_t txdResult = 0;
    int32_t rxdResultWhenEmpty = RET_DRIVER_TIMEOUT;
    // Overrides the length reported with each answer (0 = the answer's size).
    uint32_t reportedLen = 0;

    static ScriptedPort* of(void* h) { return static_cast<ScriptedPort*>(h); }
    static int32_t open(void*) { return 0; }
    static int32_t txd(void* h, const uint8_t* data, int32_t len, uint32_t* count) {
        of(h)->sent.emplace_back(data, data + len);
        *count = of(h)->txdResult == 0 ? static_cast<uint32_t>(len) : 0;
        return of(h)->txdResult;
    }
    static int32_t rxd(void* h, uint8_t* buffer, int32_t, uint32_t* count) {
        ScriptedPort* self = of(h);
        ++self->receives;
        *count = 0;
        if (self->answers.empty()) return self->rxdResultWhenEmpty;
        const std::vector<uint8_t> answer = self->answers.front();
        self->answers.pop_front();
        std::memcpy(buffer, answer.data(), answer.size());
        *count = self->reportedLen != 0 ? self->reportedLen : static_cast<uint32_t>(answer.size());
        return 0;
    }
    devOpt table() {
        devOpt t{};
        t.hPort = this;
        t.openDev = open;
        t.txdPkg = txd;
        t.rxdPkg = rxd;
        return t;
    }
};

}  // namespace testsupport
