#include "sdk/clear_procedure.h"

#include <cstring>

#include "common/last_error.h"
#include "common/trace.h"
#include "sdk/session_table.h"

namespace veltrix {

namespace {

class RealDeviceApi final : public DeviceApi {
public:
    uint32_t openDevice(uint32_t* hDev, uint8_t selector, uint16_t* pid) override {
        return DNM_OpenDeviceA(hDev, selector, pid);
    }
    uint32_t openDevicePath(uint32_t* hDev, const char* path, uint16_t* pid) override {
        return DNM_OpenDevicePathA(hDev, path, pid);
    }
    uint32_t chipCommand(uint32_t hDev, DNM_CHIP_REPLY* reply, uint32_t subCmd) override {
        return DNM_FpcChip592Cmd(hDev, reply, subCmd);
    }
    uint32_t closeDevice(uint32_t hDev) override { return DNM_CloseDevice(hDev); }
    void devicePath(uint32_t hDev, char* path) override {
        if (DNM_GetDevicePathA(hDev, path, DEV_NAME_CHARS) != 0) path[0] = '\0';
    }
};

// A session of the procedure: opened by path or by the device API's rule,
// its handle and path kept for the caller.
struct Session {
    uint32_t handle = 0;
    char path[DEV_NAME_CHARS] = {};
};

bool openSession(DeviceApi& api, const char* path, Session* session) {
    uint16_t pid = 0;
    uint32_t hDev = 0;
    const uint32_t status = path != nullptr && path[0] != '\0' ? api.openDevicePath(&hDev, path, &pid)
                                                               : api.openDevice(&hDev, CLEAR_OPEN_SELECTOR, &pid);
    if (status != 0) return false;
    session->handle = hDev;
    api.devicePath(hDev, session->path);
    return true;
}

// The result of a finished run, told to the caller's callback.
void tell(const Session& session, int32_t outcome, veltrix_clear_result* result, veltrix_outcome_callback onOutcome,
          void* context) {
    result->outcome = outcome;
    result->handle = session.handle;
    std::memcpy(result->path, session.path, sizeof result->path);
    if (onOutcome != nullptr) onOutcome(context, result);
}

}  // namespace

DeviceApi& realDeviceApi() {
    static RealDeviceApi api;
    return api;
}

int32_t clearPairing(DeviceApi& api, const char* path, veltrix_clear_result* result,
                     veltrix_outcome_callback onOutcome, void* context) {
    veltrix_clear_result own;
    if (result == nullptr) result = &own;
    Session session;
    if (!openSession(api, path, &session)) {
        // Nothing is open, nothing to close; the open's reason stays for the caller.
        VELTRIX_TRACE("'%s': outcome no_receiver", path != nullptr && path[0] != '\0' ? path : "the device API's choice");
        tell(session, VELTRIX_NO_RECEIVER, result, onOutcome, context);
        return VELTRIX_NO_RECEIVER;
    }
    // One reply buffer serves all three commands; each writes its nine result
    // bytes at the start, and only on success.
    DNM_CHIP_REPLY reply;
    std::memset(&reply, 0, sizeof reply);
    int32_t outcome = VELTRIX_CLEARED;
    if (api.chipCommand(session.handle, &reply, SUB_DEVICE_INFO) != 0)
        outcome = VELTRIX_INFO_FAILED;
    else if (reply.data[0] != 0)
        outcome = VELTRIX_NOT_RECEIVER;
    // Only a success means a paired mouse answered; any failure lets us go on.
    else if (api.chipCommand(session.handle, &reply, SUB_MOUSE_CHECK) == 0)
        outcome = VELTRIX_MOUSE_ON;
    else if (api.chipCommand(session.handle, &reply, SUB_CLEAR_PAIRING) != 0)
        outcome = VELTRIX_CLEAR_REFUSED;
    {
        // Said in the session, before its slot is free for another receiver.
        const TraceSession traced(getUsbPortByHandle(session.handle));
        VELTRIX_TRACE("outcome %s", veltrix_outcome_key(outcome));
    }
    // A failure is shown while the receiver is still open; a clear once it is closed.
    if (outcome != VELTRIX_CLEARED) tell(session, outcome, result, onOutcome, context);
    api.closeDevice(session.handle);
    if (outcome == VELTRIX_CLEARED) tell(session, outcome, result, onOutcome, context);
    return outcome;
}

int32_t pairingStatus(DeviceApi& api, const char* path, veltrix_pairing_status* status) {
    veltrix_pairing_status own;
    if (status == nullptr) status = &own;
    std::memset(status, 0, sizeof *status);
    status->verdict = VELTRIX_NO_RECEIVER;
    Session session;
    if (!openSession(api, path, &session)) return status->verdict;
    std::memcpy(status->path, session.path, sizeof status->path);
    DNM_CHIP_REPLY reply;
    std::memset(&reply, 0, sizeof reply);
    if (api.chipCommand(session.handle, &reply, SUB_DEVICE_INFO) != 0) {
        status->verdict = VELTRIX_INFO_FAILED;
    } else {
        status->info_read = 1;
        std::memcpy(status->info, reply.data, sizeof status->info);
        if (reply.data[0] != 0) {
            status->verdict = VELTRIX_NOT_RECEIVER;
        } else {
            status->mouse_asked = 1;
            // As in the clear: only a success means a paired mouse answered.
            status->mouse_answered = api.chipCommand(session.handle, &reply, SUB_MOUSE_CHECK) == 0 ? 1 : 0;
            status->verdict = status->mouse_answered != 0 ? VELTRIX_MOUSE_ON : VELTRIX_CLEARED;
        }
    }
    api.closeDevice(session.handle);
    return status->verdict;
}

}  // namespace veltrix

int32_t veltrix_clear_pairing(const char* path, veltrix_clear_result* result, veltrix_outcome_callback on_outcome,
                              void* context) {
    veltrix::clearFailure();
    return veltrix::clearPairing(veltrix::realDeviceApi(), path, result, on_outcome, context);
}

int32_t veltrix_get_pairing_status(const char* path, veltrix_pairing_status* status) {
    veltrix::clearFailure();
    return veltrix::pairingStatus(veltrix::realDeviceApi(), path, status);
}
