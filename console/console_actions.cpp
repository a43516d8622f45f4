#include "console/console_actions.h"

#include "console/port_warning_box.h"
#include "protocol/exchange.h"
#include "serial/port.h"
#include "words/display_texts.h"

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

// The read-outs are drawn as current only while they hold what the reply to the last press
// said; otherwise their texts stay, in the grey of disabled text.
void ShowReadoutsCurrent(TForm1& form, bool current)
{
    const TColor color = current ? clWindowText : clGrayText;
    form.Edit1->SetFontColor(color);
    form.Edit2->SetFontColor(color);
}

} // namespace

void RunConsoleAction(TForm1& form, Command command)
{
    form.FinishTypedPortName();
    form.ReopenLostPort();
    const ExchangeResult result =
        RunExchange(command, form.ComboBox1->Text(), ConsoleObserver(form));
    form.Label4->SetCaption(StatusWord(result.state));
    form.Label4->SetFontColor(result.state == LinkState::LinkAlarm ? clRed : clWindowText);
    // The log shows every position of the reply; those the read left unfilled hold 0, which
    // came from no source.
    form.Memo2->SetFontColor(result.received < DescribeCommand(command).replyLength ? clGrayText
                                                                                    : clWindowText);
    // A failed test leaves the read-outs' texts as they were, even if older than the status;
    // they then look it.
    if (result.readings) {
        form.Edit1->SetText(KilovoltsReadout(result.readings->kilovolts));
        form.Edit2->SetText(MilliamperesReadout(result.readings->milliamperes));
    }
    ShowReadoutsCurrent(form, result.readings.has_value());
    // A port that this exchange found lost is told of once, in the box, after the traffic and
    // the status are shown; the next press opens it again.
    if (const std::optional<PortLoss> loss = PortLost())
        ShowPortWarningBox(PortDevice(), *loss);
}

void ShowPortChanged(TForm1& form)
{
    ShowReadoutsCurrent(form, false);
    form.Label4->SetFontColor(clGrayText);
}
