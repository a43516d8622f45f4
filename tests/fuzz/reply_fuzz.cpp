// Any byte run as a reply of either length: the test never reads past the record, and a
// reply it accepts decodes to readings inside the source's ranges.
#include "protocol/frames.h"

#include <cstdlib>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t length : {ShortReply::Length, LongReply::Length}) {
        if (size < length)
            continue;
        const bool accepted = VerifyReply(data, length);
        // A record whose checksum closes it checks to zero as a whole, and only then.
        if (accepted != (Crc8(data, length) == 0))
            std::abort();
        if (!accepted || length != LongReply::Length)
            continue;
        const Readings readings = DecodeReadings(data);
        if (!(readings.kilovolts >= 0.0 && readings.kilovolts <= 6553.5) ||
            !(readings.milliamperes >= 0.0 && readings.milliamperes <= 655.35))
            std::abort();
    }
    return 0;
}
