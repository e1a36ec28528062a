// One command transaction against a port whose answers and reported lengths
// come from the input: plain and protected answers, foreign sequence numbers,
// counts at and beyond their limits. Checked: a transaction that succeeds
// holds a PDU within the frame, and the answer's payload is never copied
// beyond what arrived or into more room than was offered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/clink.h"
#include "link/link_frame.h"
#include "sdk/dnm_cmd.h"

namespace {

struct FuzzPort {
    std::deque<std::vector<uint8_t>> answers;
    std::deque<uint32_t> counts;
    static FuzzPort* of(void* h) { return static_cast<FuzzPort*>(h); }
    static int32_t open(void*) { return 0; }
    static int32_t txd(void*, const uint8_t*, int32_t len, uint32_t* count) {
        *count = static_cast<uint32_t>(len);
        return 0;
    }
    static int32_t rxd(void* h, uint8_t* buffer, int32_t, uint32_t* count) {
        FuzzPort* self = of(h);
        *count = 0;
        if (self->answers.empty()) return 0x20003;
        const std::vector<uint8_t> answer = self->answers.front();
        self->answers.pop_front();
        if (!answer.empty())
            std::memcpy(buffer, answer.data(), answer.size() < PKG_MAX_FRAME ? answer.size() : PKG_MAX_FRAME);
        *count = self->counts.front();
        self->counts.pop_front();
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzPort port;
    for (int i = 0; i < 3 && in.remaining_bytes() > 0; ++i) {
        std::vector<uint8_t> answer = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, PKG_MAX_FRAME));
        // A well-formed frame around the bytes, or the bytes as they are.
        if (in.ConsumeBool() && answer.size() <= PKG_MAX_PAYLOAD) {
            std::vector<uint8_t> frame(answer.size() + PKG_OVERHEAD);
            if (!answer.empty()) std::memcpy(frame.data() + PKG_HEADER_LEN, answer.data(), answer.size());
            pkgSealFrame(frame.data(), 6, in.ConsumeIntegralInRange<uint8_t>(0, 2), in.ConsumeIntegral<uint8_t>(),
                         static_cast<uint32_t>(answer.size()));
            answer = frame;
        }
        const uint32_t count = in.ConsumeBool() ? static_cast<uint32_t>(answer.size()) : in.ConsumeIntegral<uint32_t>();
        port.answers.push_back(answer);
        port.counts.push_back(count);
    }
    devOpt table{};
    table.hPort = &port;
    table.openDev = FuzzPort::open;
    table.txdPkg = FuzzPort::txd;
    table.rxdPkg = FuzzPort::rxd;
    CLink link;
    link.linkSetup(table);
    link.linkf_openDev();

    static DNM_CMD cmd;  // large; one at a time
    std::memset(&cmd, 0, sizeof cmd);
    cmd.init(0x0020);
    cmd.link = &link;
    cmd.addByte(0x20);
    if (cmd.dnmTxdAndRxd() != 0) return 0;
    FUZZ_CHECK(cmd.pduLen >= 4 && cmd.pduLen <= static_cast<int32_t>(PKG_MAX_PAYLOAD));
    const uint32_t room = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    std::vector<uint8_t> reply(room);
    uint32_t len = room;
    if (cmd.getRsp(reply.empty() ? nullptr : reply.data(), &len) == 0)
        FUZZ_CHECK(len <= static_cast<uint32_t>(cmd.pduLen) - 4 && (reply.empty() || len <= room));
    return 0;
}
