/*
 * Turns the port API's fixed-size listing into a vector of nickname and path pairs.
 */
#include "app/listed_receivers.h"

#include <cstring>

#include "veltrix/dev_name_entry.h"
#include "veltrix/port_api.h"

std::vector<ListedReceiver> listedReceivers() {
    devNameEntry list[DEV_NAME_LIST_MAX];
    std::memset(list, 0, sizeof list);
    uint16_t pid = 0;
    const int count = PORT_GetusbPortDevNameA(0, reinterpret_cast<char*>(list), 1, &pid);
    std::vector<ListedReceiver> receivers;
    // A count of zero or below gives an empty vector.
    for (int i = 0; i < count; ++i) receivers.push_back({list[i].nickName, list[i].devName});
    return receivers;
}
