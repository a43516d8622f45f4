// The forms layer's exception class and string-to-integer conversion.
// Nothing here needs a display, so the protocol can use it without Qt.
#pragma once

#include <exception>
#include <string>
#include <string_view>

// The framework's base exception: what the exception display shows.
class Exception : public std::exception
{
  public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// A text that is not a whole number where one was asked for.
class EConvertError : public Exception
{
  public:
    using Exception::Exception;
};

// Decimal text with an optional sign to a 32-bit integer; raises EConvertError otherwise.
int StrToInt(std::string_view text);
