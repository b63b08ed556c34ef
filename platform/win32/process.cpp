// The end-to-end tests' programs, started with CreateProcessW and their
// output read through pipes.
#include "platform/process.h"

#include <windows.h>

#include <functional>
#include <thread>

namespace platform {

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), units);
    return wide;
}

// Quotes one argument so that the C runtime's parser in the child gives it
// back unchanged: backslashes double only before a quote.
void appendQuoted(const std::wstring& arg, std::wstring& line) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t unit : arg) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += unit;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose write end the child inherits.
bool makePipe(Pipe& pipe) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) return false;
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void closeHandle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDirectory) {
    ProcessResult result;
    std::wstring commandLine;
    for (const auto& arg : args) {
        if (!commandLine.empty()) commandLine += L' ';
        appendQuoted(widen(arg), commandLine);
    }
    Pipe out, err;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) input = nullptr;
    if (!input || !makePipe(out) || !makePipe(err)) {
        closeHandle(input);
        for (HANDLE* handle : {&out.read, &out.write, &err.read, &err.write}) closeHandle(*handle);
        return result;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION child{};
    const std::wstring application = widen(program);
    const std::wstring directory = widen(workingDirectory);
    const bool started =
        CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup, &child);
    // Only the child may hold the write ends now, so the reads end with it.
    closeHandle(input);
    closeHandle(out.write);
    closeHandle(err.write);
    if (started) {
        // Both pipes are read at once so that neither can fill up and stall
        // the child.
        std::thread errorReader(drain, err.read, std::ref(result.standardError));
        drain(out.read, result.standardOutput);
        errorReader.join();
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        // Codes with the top bit set are exceptions, not exits.
        if (GetExitCodeProcess(child.hProcess, &code) && code < 0x80000000u)
            result.exitCode = static_cast<int>(code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    closeHandle(out.read);
    closeHandle(err.read);
    return result;
}

}  // namespace platform
