/*
 * Drives CLink through a fake port whose callbacks count their calls and return preset results, so
 * no hardware is needed. A test sets the fake's results, hands the link a devOpt table that points
 * back at the fake, opens the link, and compares return codes with the counters. The counters
 * matter as much as the codes, since a refused transfer must not have reached the port. The table
 * has to be set before the open, an order openLink keeps.
 */
#include "link/clink.h"

#include <gtest/gtest.h>

#include "veltrix/ret_codes.h"

namespace {

// A port that records what the link asks of it.
struct RecordingPort {
    int opens = 0;
    int closes = 0;
    int sends = 0;
    int receives = 0;
    int32_t openResult = 0;
    int32_t rxdResult = 0;
    uint32_t reportedLen = 0;
    // Starts at -1 so that the 0 expected before any send can only come from a real rxd call.
    int32_t lastRxdLenArgument = -1;

    // The handle is the RecordingPort's own address, stored as hPort by table(), which is how
    // static callbacks find their counters.
    static RecordingPort* of(void* h) { return static_cast<RecordingPort*>(h); }
    static int32_t open(void* h) {
        ++of(h)->opens;
        return of(h)->openResult;
    }
    static int32_t close(void* h) {
        ++of(h)->closes;
        return 0;
    }
    static int32_t txd(void* h, const uint8_t*, int32_t len, uint32_t* sent) {
        ++of(h)->sends;
        *sent = static_cast<uint32_t>(len);
        return 0;
    }
    // Writes reportedLen even when rxdResult is a failure, and leaves the data buffer untouched.
    static int32_t rxd(void* h, uint8_t*, int32_t len, uint32_t* received) {
        ++of(h)->receives;
        of(h)->lastRxdLenArgument = len;
        *received = of(h)->reportedLen;
        return of(h)->rxdResult;
    }

    // The table keeps a raw pointer to this object, so the port must outlive a link that uses it.
    devOpt table(bool withClose = true) {
        devOpt t{};
        t.hPort = this;
        t.openDev = open;
        t.closeDev = withClose ? close : nullptr;
        t.txdPkg = txd;
        t.rxdPkg = rxd;
        return t;
    }
};

class LinkTest : public ::testing::Test {
protected:
    // Declared before link so that it is destroyed after it: the link's destructor may still call
    // close on this object.
    RecordingPort port;
    CLink link;
    uint8_t data[32] = {1, 2, 3};
    uint8_t buffer[2048] = {};
    int32_t len = 0;

    void openLink() {
        link.linkSetup(port.table());
        ASSERT_EQ(link.linkf_openDev(), 0u);
    }
};

TEST_F(LinkTest, TransfersNeedAnOpenLinkAndSaneArguments) {
    EXPECT_EQ(link.linkf_txd_buff(0, data, 3), static_cast<uint32_t>(RET_LINK_BAD_PARAM));  // empty link
    openLink();
    EXPECT_EQ(link.linkf_txd_buff(0, data, 0), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_txd_buff(0, data, -4), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_txd_buff(0, nullptr, 3), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_rxd_buff(0, nullptr, &len), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_rxd_buff(0, buffer, nullptr), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_txd_buff(1, data, 3), static_cast<uint32_t>(RET_LINK_UNSPORT_TYP));
    EXPECT_EQ(link.linkf_rxd_buff(1, buffer, &len), static_cast<uint32_t>(RET_LINK_UNSPORT_TYP));
    EXPECT_EQ(port.sends + port.receives, 0);

    link.linkReset();
    // Parameters and state are checked before the mode.
    EXPECT_EQ(link.linkf_txd_buff(1, data, 3), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(link.linkf_rxd_buff(0, buffer, &len), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(port.sends + port.receives, 0);
}

TEST_F(LinkTest, FailedOpenLeavesTheLinkUnopened) {
    port.openResult = RET_DRIVER_DEV_NOT_EXIST;
    link.linkSetup(port.table());
    EXPECT_EQ(link.linkf_openDev(), static_cast<uint32_t>(RET_DRIVER_DEV_NOT_EXIST));
    EXPECT_FALSE(link.isOpened());
    EXPECT_EQ(link.linkf_txd_buff(0, data, 3), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(port.sends, 0);
}

TEST_F(LinkTest, ReceiveIsHandedTheLastSendLength) {
    openLink();
    port.reportedLen = 15;
    EXPECT_EQ(link.linkf_rxd_buff(0, buffer, &len), 0u);
    EXPECT_EQ(port.lastRxdLenArgument, 0);  // before any send
    EXPECT_EQ(len, 15);
    EXPECT_EQ(link.linkf_txd_buff(0, data, 12), 0u);
    // This 2048 must not reach the port, which is handed the 12 of the send just before.
    len = 2048;
    EXPECT_EQ(link.linkf_rxd_buff(0, buffer, &len), 0u);
    EXPECT_EQ(port.lastRxdLenArgument, 12);
}

TEST_F(LinkTest, FailedReceiveStillReportsItsLength) {
    openLink();
    port.rxdResult = RET_DRIVER_TIMEOUT;
    port.reportedLen = 7;
    len = 2048;
    EXPECT_EQ(link.linkf_rxd_buff(0, buffer, &len), static_cast<uint32_t>(RET_DRIVER_TIMEOUT));
    EXPECT_EQ(len, 7);
}

TEST_F(LinkTest, ResetClosesOnceAndEmptiesTheTable) {
    openLink();
    link.linkReset();
    // The second reset finds an emptied table and must not call closeDev again.
    link.linkReset();
    EXPECT_EQ(port.closes, 1);
    EXPECT_FALSE(link.isOpened());

    CLink noClose;
    // With a null closeDev the reset has to skip the call yet still clear the table, so the send
    // below is refused and closes stays at 1 from the first link.
    noClose.linkSetup(port.table(false));
    ASSERT_EQ(noClose.linkf_openDev(), 0u);
    noClose.linkReset();
    EXPECT_EQ(noClose.linkf_txd_buff(0, data, 3), static_cast<uint32_t>(RET_LINK_BAD_PARAM));
    EXPECT_EQ(port.closes, 1);
}

TEST_F(LinkTest, DestructorClosesAPortStillOpen) {
    {
        CLink scoped;
        scoped.linkSetup(port.table());
        ASSERT_EQ(scoped.linkf_openDev(), 0u);
    }
    EXPECT_EQ(port.closes, 1);
}

}  // namespace
