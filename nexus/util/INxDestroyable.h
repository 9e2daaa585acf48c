#pragma once

// Implemented by every engine object that releases what it holds.
class INxDestroyable {
public:
    virtual ~INxDestroyable() = default;
    virtual void destroy() = 0;
};
