#include "platform/windows/child_process.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <windows.h>

#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

struct Pipe {
    OwnedHandle read;
    OwnedHandle write; // inheritable: the child's end
};

Result<OwnedHandle> null_device(DWORD access)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OwnedHandle device(
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!device.valid())
        return fail(windows_error_text(GetLastError()));
    return device;
}

// A pipe whose reads can be waited for with a time limit, which an anonymous pipe's cannot: the
// read end is a named pipe instance of ours opened for overlapped reads, the write end (the
// child's) an ordinary handle to it.
Result<Pipe> make_waitable_pipe()
{
    static std::atomic<unsigned> serial{0};
    auto name = L"\\\\.\\pipe\\velmora-" + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
    Pipe pipe;
    pipe.read = OwnedHandle(
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!pipe.read.valid())
        return fail(windows_error_text(GetLastError()));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.write = OwnedHandle(
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.write.valid())
        return fail(windows_error_text(GetLastError()));
    return pipe;
}

// A helper's output is read for as long as it runs (a folder dialog stays open as long as the
// user likes), then only for helper_output_grace more: what it wrote itself is in the pipe by
// then, and a process it left running (Explorer, started by the dialog) may hold the pipe open
// for ever.
void read_until_exit(HANDLE pipe, HANDLE process, std::string& into)
{
    constexpr ULONGLONG helper_output_grace_ms = 1000;
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid())
        return;
    bool exited = false;
    ULONGLONG deadline = 0;
    char buffer[4096];
    for (;;) {
        if (!exited && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            exited = true;
            deadline = GetTickCount64() + helper_output_grace_ms;
        }
        if (exited && GetTickCount64() >= deadline)
            return;
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        DWORD count = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &count, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return; // ERROR_BROKEN_PIPE: every holder of the write end is gone
            for (;;) {
                HANDLE handles[2] = {event.get(), process};
                DWORD wait = exited ? DWORD(deadline > GetTickCount64() ? deadline - GetTickCount64() : 0) : INFINITE;
                DWORD got = WaitForMultipleObjects(exited ? 1 : 2, handles, FALSE, wait);
                if (got == WAIT_OBJECT_0)
                    break;
                if (!exited && got == WAIT_OBJECT_0 + 1) {
                    exited = true;
                    deadline = GetTickCount64() + helper_output_grace_ms;
                    continue;
                }
                // The time is up (or the wait failed): the read goes, and with it the pipe.
                CancelIoEx(pipe, &overlapped);
                if (GetOverlappedResult(pipe, &overlapped, &count, TRUE))
                    into.append(buffer, count);
                return;
            }
            if (!GetOverlappedResult(pipe, &overlapped, &count, FALSE))
                return;
        }
        into.append(buffer, count);
    }
}

// Creates the process with exactly the given standard handles inherited. Listing them keeps a
// child from inheriting the pipe ends of another child started at the same moment on another
// thread, which would hold that child's output open until this one ends.
Result<OwnedHandle> create_process(
    std::wstring command_line, DWORD flags, const wchar_t* folder, HANDLE in, HANDLE out, HANDLE err)
{
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    std::vector<HANDLE> inherited;
    std::vector<char> attributes;
    if (in) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = in;
        startup.StartupInfo.hStdOutput = out;
        startup.StartupInfo.hStdError = err;
        for (HANDLE h : {in, out, err})
            if (std::find(inherited.begin(), inherited.end(), h) == inherited.end())
                inherited.push_back(h);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size))
            return fail(windows_error_text(GetLastError()));
        if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DWORD code = GetLastError();
            DeleteProcThreadAttributeList(startup.lpAttributeList);
            return fail(windows_error_text(code));
        }
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets its own copy.
    BOOL created = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, in ? TRUE : FALSE,
        flags | CREATE_UNICODE_ENVIRONMENT, nullptr, folder, &startup.StartupInfo, &process);
    DWORD code = GetLastError();
    if (startup.lpAttributeList)
        DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!created)
        return fail(windows_error_text(code));
    CloseHandle(process.hThread);
    return OwnedHandle(process.hProcess);
}

} // namespace

Result<ChildRun> run_helper(const std::wstring& command_line, ErrorStream errors)
{
    auto input = TRY(null_device(GENERIC_READ));
    auto output = TRY(make_waitable_pipe());
    Pipe error_pipe;
    OwnedHandle error_sink;
    HANDLE error_handle;
    if (errors == ErrorStream::capture) {
        error_pipe = TRY(make_waitable_pipe());
        error_handle = error_pipe.write.get();
    } else {
        error_sink = TRY(null_device(GENERIC_WRITE));
        error_handle = error_sink.get();
    }

    auto process
        = TRY(create_process(command_line, CREATE_NO_WINDOW, nullptr, input.get(), output.write.get(), error_handle));
    // Only the child holds the write ends now, so the reads end when it does.
    output.write.close();
    error_pipe.write.close();

    ChildRun run;
    // Both streams are drained at once: a child blocked on a full error pipe would never close
    // its output.
    std::thread error_reader;
    if (error_pipe.read.valid())
        error_reader = std::thread([&] { read_until_exit(error_pipe.read.get(), process.get(), run.errors); });
    read_until_exit(output.read.get(), process.get(), run.output);
    if (error_reader.joinable())
        error_reader.join();

    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0)
        return fail(windows_error_text(GetLastError()));
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code))
        return fail(windows_error_text(GetLastError()));
    run.exit_code = exit_code;
    return run;
}

Result<void> start_detached(const std::wstring& command_line, ChildConsole console, const std::wstring& folder)
{
    DWORD flags = console == ChildConsole::none ? CREATE_NO_WINDOW : 0;
    TRY(create_process(command_line, flags, folder.empty() ? nullptr : folder.c_str(), nullptr, nullptr, nullptr));
    return {};
}

Result<void> start_watched(
    const std::wstring& command_line, ChildConsole console, std::function<void(unsigned long exit_code)> ended)
{
    DWORD flags = console == ChildConsole::none ? CREATE_NO_WINDOW : 0;
    auto process = TRY(create_process(command_line, flags, nullptr, nullptr, nullptr, nullptr));
    try {
        std::thread([process = std::move(process), ended = std::move(ended)] {
            DWORD code = 0;
            if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0
                || !GetExitCodeProcess(process.get(), &code))
                return;
            try {
                ended(code);
            } catch (...) {
                // No exception leaves a thread; the watcher's own faults are its to report.
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return {};
}

} // namespace velmora::platform
