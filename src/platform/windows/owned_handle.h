#pragma once

#include <utility>
#include <windows.h>

namespace velmora::platform {

// A kernel handle closed when it goes out of scope. Both "no handle" values of the API count as
// invalid: CreateFileW gives INVALID_HANDLE_VALUE, most others NULL.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : m_handle(handle) { }
    ~OwnedHandle() { close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) { }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }

    HANDLE get() const { return m_handle; }
    HANDLE* out() { return &m_handle; }
    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    bool close()
    {
        if (!valid())
            return true;
        bool closed = CloseHandle(m_handle);
        m_handle = nullptr;
        return closed;
    }

private:
    HANDLE m_handle = nullptr;
};

} // namespace velmora::platform
