/*
 * Runs an exchange in fixed steps: prepare the request, send it, read the reply, show it to the
 * observer, judge it. The two public functions differ only in how they wait for the reply. All
 * steps work on the shared TxBuffer and RxBuffer, so exchanges must not overlap, and a span given
 * to the observer shows other bytes once the next exchange begins.
 */
#include "protocol/exchange.h"

#include "serial/port.h"
#include "sysutils/sysutils.h"

std::array<std::uint8_t, 10> TxBuffer;
std::array<std::uint8_t, 10> RxBuffer;
std::uint8_t DeviceAddress;

namespace
{

void BuildRequest(Command command)
{
    TxBuffer[RequestFrame::Address] = DeviceAddress;
    TxBuffer[RequestFrame::Command] = command;
    TxBuffer[RequestFrame::Argument] = 0x00;
    // Comes last, as it covers the three bytes set above.
    TxBuffer[RequestFrame::Checksum] = Crc8(TxBuffer.data(), RequestFrame::Checksum);
}

ExchangeResult JudgeReply(const CommandInfo& info, std::uint32_t received)
{
    // A reply must arrive whole: zeros standing in for missing bytes could otherwise
    // complete a valid record, such as a line echoing the request back.
    if (received < info.replyLength || !VerifyReply(RxBuffer.data(), info.replyLength))
        return {LinkState::LinkLost, std::nullopt, received};
    if (info.content == ReplyContent::Readings)
        return {LinkState::LinkUp, DecodeReadings(RxBuffer.data()), received};
    // The alarm and the voltage range are the same bit, 0x80, so the command's reply content
    // decides how it is read, not the bit itself. A reply to stop passes through to LinkUp
    // whatever its status.
    if (info.content == ReplyContent::AlarmBit &&
        (RxBuffer[ShortReply::Status] & StatusByte::Alarm))
        return {LinkState::LinkAlarm, std::nullopt, received};
    return {LinkState::LinkUp, std::nullopt, received};
}

// Clears both buffers, takes the address and builds the request: the start of every exchange.
const CommandInfo& PrepareRequest(Command command, std::string_view addressText)
{
    const CommandInfo& info = DescribeCommand(command);
    TxBuffer.fill(0);
    RxBuffer.fill(0);
    // If the text does not convert, the exception leaves here with both buffers already cleared
    // and DeviceAddress still holding its former value.
    DeviceAddress = static_cast<std::uint8_t>(StrToInt(addressText));
    BuildRequest(command);
    return info;
}

void SendRequest(const CommandInfo& info, const ExchangeObserver& observer)
{
    const std::span<const std::uint8_t> request(TxBuffer.data(), RequestFrame::Length);
    if (!info.requestShownAfterWrite)
        observer.RequestReady(request);
    SendBytes(TxBuffer.data(), RequestFrame::Length);
    if (info.requestShownAfterWrite)
        observer.RequestReady(request);
}

ExchangeResult TakeReply(const CommandInfo& info, std::uint32_t received,
                         const ExchangeObserver& observer)
{
    // Shown before it is judged, so the observer also sees a damaged or missing reply.
    observer.ReplyReady(std::span<const std::uint8_t>(RxBuffer.data(), info.replyLength));
    return JudgeReply(info, received);
}

} // namespace

ExchangeResult RunExchange(Command command, std::string_view addressText,
                           const ExchangeObserver& observer)
{
    const CommandInfo& info = PrepareRequest(command, addressText);
    SendRequest(info, observer);
    ReplyWait();
    // Asks for exactly the length this command's reply has, since nothing in the record marks its
    // end.
    const std::uint32_t received =
        ReceiveBytes(RxBuffer.data(), static_cast<std::uint32_t>(info.replyLength));
    return TakeReply(info, received, observer);
}

ExchangeResult RunQuickExchange(Command command, std::string_view addressText,
                                std::uint32_t firstByteMs, const ExchangeObserver& observer)
{
    const CommandInfo& info = PrepareRequest(command, addressText);
    SendRequest(info, observer);
    const std::uint32_t received = ReceiveBytesStartingWithin(
        RxBuffer.data(), static_cast<std::uint32_t>(info.replyLength), firstByteMs);
    return TakeReply(info, received, observer);
}
