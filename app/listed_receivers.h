// The receivers as the listing gives them, for every front that shows them
// or chooses among them.
#pragma once

#include <string>
#include <vector>

struct ListedReceiver {
    std::string nickname;
    std::string path;
};

// The receivers the listing finds (0x254F tried first, as the clear does),
// in its order.
std::vector<ListedReceiver> listedReceivers();
