#pragma once
// The transfers' thread, with a Qt network manager per purpose: what
// Network runs on once the network module is loaded.
#include <memory>

#include "VelmoraKit/cloud/Network.h"

namespace velmora::cloud {

class QtNetworkTransport {
public:
    QtNetworkTransport();
    ~QtNetworkTransport();

    std::shared_ptr<TransferHandle> start(Transfer transfer);
    bool isNetworkThread() const;
    void stop();

private:
    struct Impl;
    Impl* impl_;
};

} // namespace velmora::cloud
