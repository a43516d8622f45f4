// Soak and churn through the console window, with figures printed at the end:
//  - exchanges against the virtual source with random corruption, the five buttons mixed:
//    what the window shows after each press must match what the source sent;
//  - re-openings of the port through the port list's change: no descriptor and no lock
//    left behind.
// Exits 1 when anything disagrees or leaks, so a short run can stand as a test, and 2 for an
// option it does not know or a value it refuses.
//   soak [--exchanges N] [--reopenings N] [--corrupt-rate P] [--seed N]
#include "console/Unit1.h"
#include "platform/serial/port_name_linux.h"
#include "tests/gui_test_support.h"
#include "tools/command_line/option_parser.h"
#include "tools/virtual_source/virtual_source.h"
#include "words/display_texts.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// The initializers are what a run without options uses. Ranges are enforced only where SettersInto
// parses a value, so code that fills this struct directly has to keep to them itself.
struct SoakSettings {
    int exchanges = 10000;
    int reopenings = 1000;
    double corruptRate = 0.05;
    std::uint32_t seed = 1;
};

// The control is a pointer to a member, not to a button, because the table is a compile-time
// constant while the buttons exist only once the form is built; it is applied to Form1 at each
// press.
struct Button {
    TButton* TForm1::*control;
    Command command;
};

// The order matters: SoakExchanges counts presses by index and prints pressed[0] to pressed[4]
// under the labels check, start, stop, up and down.
constexpr std::array<Button, 5> Buttons{{{&TForm1::Button6, CommandCheck},
                                         {&TForm1::Button1, CommandStart},
                                         {&TForm1::Button2, CommandStop},
                                         {&TForm1::Button3, CommandUp},
                                         {&TForm1::Button4, CommandDown}}};

constexpr int BadOption = 2;

constexpr char Usage[] =
    "usage: soak [--exchanges N] [--reopenings N] [--corrupt-rate P] [--seed N]\n";

// The setters hold a reference to s and write into it while the command line is parsed, so s must
// outlive them. At least one exchange is required, which guarantees that SoakExchanges reaches the
// point where it takes its baseline; zero re-openings are allowed.
OptionSetters SettersInto(SoakSettings& s)
{
    return {
        {"--exchanges",
         [&s](const std::string& v) { s.exchanges = ParseInRange(v, 1, 100'000'000); }},
        {"--reopenings",
         [&s](const std::string& v) { s.reopenings = ParseInRange(v, 0, 100'000'000); }},
        {"--corrupt-rate",
         [&s](const std::string& v) { s.corruptRate = ParseInRange(v, 0.0, 1.0); }},
        {"--seed", [&s](const std::string& v) { s.seed = ParseNumber<std::uint32_t>(v); }},
    };
}

// The iterator's own descriptor on the directory is counted too. It adds one to every result, so
// only differences between two calls mean anything.
int OpenDescriptors()
{
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // The second field of statm is in pages: 2560 resident pages of 4096 bytes give 10.0 MiB. A
    // file that cannot be opened or parsed gives 0.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

std::vector<std::string> Lines(const TMemo* memo)
{
    std::vector<std::string> lines;
    for (int i = 0; i < memo->Lines->Count(); ++i)
        lines.push_back(memo->Lines->Strings(i));
    return lines;
}

std::vector<std::string> LogLines(const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(LogLine(bytes[i]));
    return lines;
}

// What the window must show after the press, worked out from the bytes the source sent.
struct Expected {
    std::vector<std::string> replyLog;
    std::string status;
    std::optional<Readings> readings;
};

// The log is expected to hold exactly the command's reply length: missing bytes appear as zeros
// and extra ones are dropped. With a length of 8 and 5 bytes sent, that is those 5 and three
// zeros. The size test looks at the bytes as sent, so a padded reply counts as no link even if its
// zeros happened to verify.
Expected FromSent(Command command, const Bytes& sent)
{
    const std::size_t length = DescribeCommand(command).replyLength;
    Bytes reply = sent;
    reply.resize(length, 0x00);
    Expected expected{LogLines(reply.data(), length), "нет связи", std::nullopt};
    if (sent.size() != length || !VerifyReply(reply.data(), length))
        return expected;
    expected.status = "в сети";
    // A reply of the long length carries readings and leaves the status at "в сети". Among the
    // others, the alarm bit changes the expected status only after a start.
    if (length == LongReply::Length)
        expected.readings = DecodeReadings(reply.data());
    else if (command == CommandStart && (reply[ShortReply::Status] & StatusByte::Alarm))
        expected.status = "авария";
    return expected;
}

// Compares the window with what the source did for one press; prints a disagreement.
bool Agrees(int exchange, Command command, const HandledRequest& handled)
{
    const Expected expected = FromSent(command, handled.sent);
    bool agrees = Lines(Form1->Memo1) == LogLines(handled.request.data(), handled.request.size()) &&
                  Lines(Form1->Memo2) == expected.replyLog &&
                  Form1->Label4->Caption() == expected.status;
    // The read-outs are compared only when a valid long reply was sent; after any other press
    // their text is not checked.
    if (expected.readings)
        agrees = agrees && Form1->Edit1->Text() == KilovoltsReadout(expected.readings->kilovolts) &&
                 Form1->Edit2->Text() == MilliamperesReadout(expected.readings->milliamperes);
    if (!agrees)
        std::printf("exchange %d (command 0x%X): the window does not show what the source sent\n",
                    exchange, command);
    return agrees;
}

bool SoakExchanges(const SoakSettings& settings, VirtualSource& source)
{
    // The same seed also drives the source's corruption, so repeating a run's options repeats its
    // sequence of buttons.
    std::mt19937 pick(settings.seed);
    std::array<int, Buttons.size()> pressed{};
    int disagreements = 0;
    int lost = 0;
    int descriptorsEarly = 0;
    double residentEarly = 0.0;
    for (int i = 0; i < settings.exchanges; ++i) {
        const std::size_t which = pick() % Buttons.size();
        ++pressed[which];
        (Form1->*Buttons[which].control)->Click();
        // What the message loop does between two presses: without it, the events the
        // press posted would pile up and look like a leak.
        Application->ProcessMessages();
        // Each press must reach the source as exactly one request: after the first press, i is 0
        // and the count must be 1. Otherwise the last history entry might belong to another press,
        // so the run stops here instead of comparing the wrong pair. This needs a source that has
        // seen no requests before the loop.
        const std::uint64_t requests = source.RequestCount();
        if (requests != static_cast<std::uint64_t>(i + 1)) {
            std::printf("exchange %d: the source saw %llu requests\n", i,
                        static_cast<unsigned long long>(requests));
            return false;
        }
        disagreements += !Agrees(i, Buttons[which].command, source.History().back());
        // Lost links are only counted, since corruption is expected to cause them; they do not
        // fail the run.
        lost += Form1->Label4->Caption() == "нет связи";
        // The baseline is taken after some presses, so that what is set up on first use is not
        // taken for a leak. A run of fewer than 100 exchanges takes it after its last one.
        if (i + 1 == std::min(100, settings.exchanges)) {
            descriptorsEarly = OpenDescriptors();
            residentEarly = ResidentMiB();
        }
    }
    const int descriptorsLate = OpenDescriptors();
    std::printf("exchanges: %d (check %d, start %d, stop %d, up %d, down %d), corrupt rate %.3f, "
                "seed %u\n",
                settings.exchanges, pressed[0], pressed[1], pressed[2], pressed[3], pressed[4],
                settings.corruptRate, settings.seed);
    std::printf("  agreeing with the source: %d, disagreeing: %d, link lost: %d\n",
                settings.exchanges - disagreements, disagreements, lost);
    std::printf("  open descriptors after 100: %d, at the end: %d\n", descriptorsEarly,
                descriptorsLate);
    std::printf("  resident memory after 100: %.1f MiB, at the end: %.1f MiB\n", residentEarly,
                ResidentMiB());
    // Memory is printed for the reader but does not decide the result; descriptors must match
    // exactly.
    return disagreements == 0 && descriptorsLate == descriptorsEarly;
}

// An flock lock belongs to the open file description, so this separate open competes with the
// window's lock although both are in one process. A path that cannot be opened counts as not free,
// and closing the descriptor gives up the lock just taken.
bool FreeForAnotherProgram(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return free;
}

bool ChurnReopenings(const SoakSettings& settings, const std::string& port)
{
    // The console's warning boxes, answered as the operator would.
    BoxAnswerer answerer;
    const int descriptorsBefore = OpenDescriptors();
    for (int i = 0; i < settings.reopenings; ++i)
        Form1->ComboBox2Change(Form1);
    // Counted, like the lock test below, before the list moves to COM9: the port is still meant to
    // be open, as it was for the first count.
    const int descriptorsAfter = OpenDescriptors();
    const bool heldWhileOpen = !FreeForAnotherProgram(port);
    Form1->ComboBox2->SetItemIndex(8); // "COM9", which names nothing here
    Form1->ComboBox2Change(Form1);
    const bool freeAfter = FreeForAnotherProgram(port);
    const int warnings = static_cast<int>(answerer.boxes.size());
    std::printf("port re-openings: %d, warnings: %d, descriptors before: %d, after: %d\n",
                settings.reopenings, warnings - 1, descriptorsBefore, descriptorsAfter);
    std::printf("  port held against others while open: %s, free for them once let go: %s\n",
                heldWhileOpen ? "yes" : "no", freeAfter ? "yes" : "no");
    // The one warning allowed is the box for COM9, which is why the printed figure is one less. A
    // second box would mean that a re-opening failed.
    return warnings == 1 && descriptorsAfter == descriptorsBefore && heldWhileOpen && freeAfter;
}

} // namespace

int main(int argc, char** argv)
{
    SoakSettings settings;
    const CommandLine parsed =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), SettersInto(settings));
    if (!parsed.error.empty() || parsed.help) {
        if (!parsed.error.empty())
            std::fprintf(stderr, "soak: %s\n", parsed.error.c_str());
        std::fputs(Usage, parsed.help ? stdout : stderr);
        return parsed.help ? 0 : BadOption;
    }
    // The final 0 keeps a platform already set in the environment, so a run can be watched on a
    // real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    VirtualSourceSettings sourceSettings;
    sourceSettings.turnaround = std::chrono::milliseconds(0);
    sourceSettings.faults.corruptRate = settings.corruptRate;
    sourceSettings.faults.seed = settings.seed;
    VirtualSource source(sourceSettings);
    source.Start();

    // The process id keeps runs going on at the same time out of each other's directories.
    const fs::path ports = fs::temp_directory_path() / ("soak-ports-" + std::to_string(getpid()));
    fs::create_directories(ports);
    fs::create_symlink(source.PortName(), ports / "ttyS0");
    // Set before the form is created, because building it fills the port list and its creation
    // handler opens the listed port.
    SetComPortPrefix((ports / "ttyS").string());

    Application->Initialize();
    Application->CreateForm(Form1);
    // The exchanges come first, since the re-openings finish with the list on a port that does not
    // exist. Both results are stored before they are combined, so a failed soak does not skip the
    // second part.
    const bool soaked = SoakExchanges(settings, source);
    const bool churned = ChurnReopenings(settings, source.PortName());
    source.Stop();
    // Removes the link itself, not the terminal it points to.
    fs::remove_all(ports);
    std::printf("%s\n", soaked && churned ? "soak passed" : "soak FAILED");
    return soaked && churned ? 0 : 1;
}
