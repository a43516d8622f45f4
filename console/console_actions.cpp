#include "console/console_actions.h"

#include "console/display_texts.h"
#include "protocol/exchange.h"
#include "serial/port.h"

namespace
{

// The log holds exactly the bytes of this exchange, whatever it held before.
void RewriteLog(TMemo* log, std::span<const std::uint8_t> bytes)
{
    log->Clear();
    for (std::uint8_t byte : bytes)
        log->Lines->Add(LogLine(byte));
}

ExchangeObserver ConsoleObserver(TForm1& form)
{
    return ExchangeObserver{
        [&form](std::span<const std::uint8_t> request) { RewriteLog(form.Memo1, request); },
        [&form](std::span<const std::uint8_t> reply) { RewriteLog(form.Memo2, reply); }};
}

} // namespace

void RunConsoleAction(TForm1& form, Command command)
{
    form.FinishTypedPortName();
    form.ReopenLostPort();
    const ExchangeResult result =
        RunExchange(command, form.ComboBox1->Text(), ConsoleObserver(form));
    form.Label4->SetCaption(StatusWord(result.state));
    // A failed test leaves the read-outs' texts as they were, even if older than the status;
    // they then look it.
    if (result.readings) {
        form.Edit1->SetText(KilovoltsReadout(result.readings->kilovolts));
        form.Edit2->SetText(MilliamperesReadout(result.readings->milliamperes));
    }
    ShowReadoutsCurrent(form, result.readings.has_value());
    // A port that this exchange found lost is told of once, in the box, after the traffic and
    // the status are shown; the next press opens it again.
    if (PortLost())
        WarnPortLost();
}

void ShowReadoutsCurrent(TForm1& form, bool current)
{
    const TColor color = current ? clWindowText : clGrayText;
    form.Edit1->SetFontColor(color);
    form.Edit2->SetFontColor(color);
}
