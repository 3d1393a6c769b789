// Exception classes of the class library. Every failure carries a fixed,
// human-readable message; callers show it or pass it on, never parse it.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dk {

// Replaces each "%s" in Pattern, from left to right, by the next argument.
// Arguments are inserted as they are, so they can never act as a pattern.
std::string FormatText(std::string_view Pattern, std::initializer_list<std::string_view> Args);

// The general exception class: a message and nothing else.
class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

class EStreamError : public Exception {
    using Exception::Exception;
};

// "Cannot open file "%s". %s": the path, then the system's reason.
class EFOpenError : public EStreamError {
public:
    EFOpenError(std::string_view Path, std::string_view Reason);
};

// "Cannot create file "%s". %s": the path, then the system's reason.
class EFCreateError : public EStreamError {
public:
    EFCreateError(std::string_view Path, std::string_view Reason);
};

// A write that did not take all of its bytes (a full disk, for instance).
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
};

// A read that failed (a disk error, a network share gone), as opposed to
// the end of the data: "The file "%s" could not be read. %s", the path,
// then the system's reason. The file itself may be whole.
class EReadError : public EStreamError {
public:
    EReadError(std::string_view Path, std::string_view Reason);
};

// Misuse of a window or component, such as showing a visible window modally.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// The system refused a window, a bitmap, a timer or a thread.
class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception("Out of system resources") {}
};

// A row of a bitmap that it does not have.
class EInvalidGraphicOperation : public Exception {
public:
    EInvalidGraphicOperation() : Exception("Scan line index out of range") {}
};

}  // namespace dk
