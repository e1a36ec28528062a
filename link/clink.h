// The link object of one device session: opens the port and moves one buffer
// at a time through the session's device operations. It adds no framing,
// timeout or retry; those belong to the port library and the transaction.
#pragma once

#include <cstdint>

#include "link/dev_opt.h"

class CLink {
public:
    CLink();
    ~CLink();
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    // Closes the port through closeDev when a table is set, then empties the table.
    void linkReset();
    uint32_t linkSetup(const ::devOpt& table);
    uint32_t linkf_openDev();
    uint32_t linkf_txd_buff(uint32_t mode, const uint8_t* data, int32_t len);
    // The port is handed the length of the last send, not the buffer's
    // capacity: the buffer must hold the largest frame (2048 bytes).
    uint32_t linkf_rxd_buff(uint32_t mode, uint8_t* buffer, int32_t* len);

    bool isOpened() const { return opened; }

private:
    ::devOpt devOpt;
    bool opened;
    const uint8_t* txBuf;
    int32_t txLen;
    uint8_t* rxBuf;
    uint32_t lastLen;
};
