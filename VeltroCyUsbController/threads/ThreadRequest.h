// The job base class of the spectrometer server's thread service (ThreadService.h).
#pragma once

#include <cstdint>

// A job of the thread service; the service owns a submitted job and destroys it after Run.
class ThreadRequest {
public:
    virtual ~ThreadRequest() = default;
    // Runs on the service's worker, given the worker's thread identifier.
    virtual void Run(std::uint32_t workerThreadId) = 0;
};
