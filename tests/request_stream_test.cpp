// How the source cuts requests from what the line brings, in whatever pieces it brings it.
#include "protocol/frames.h"
#include "tools/virtual_source/request_stream.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{

struct StreamCase {
    const char* name;
    std::vector<Bytes> chunks; // as the reads hand them over
    std::vector<Bytes> requests;
    Bytes dropped;
};

class Framing : public testing::TestWithParam<StreamCase>
{
};

TEST_P(Framing, RequestsAreCutFromTheStream)
{
    RequestStream stream;
    std::vector<Bytes> requests;
    for (const Bytes& chunk : GetParam().chunks) {
        stream.Append(chunk);
        while (const std::optional<Request> request = stream.Next())
            requests.emplace_back(request->begin(), request->end());
    }
    EXPECT_EQ(requests, GetParam().requests);
    EXPECT_EQ(stream.TakeDropped(), GetParam().dropped);
}

const Bytes CheckAt80{0x50, 0x6B, 0x00, 0x52};
const Bytes StartAt80{0x50, 0x64, 0x00, 0xCB};

INSTANTIATE_TEST_SUITE_P(
    VirtualSource, Framing,
    testing::Values(StreamCase{"ByteByByte", {{0x50}, {0x6B}, {0x00}, {0x52}}, {CheckAt80}, {}},
                    StreamCase{"TwoInOneRead",
                               {{0x50, 0x6B, 0x00, 0x52, 0x50, 0x64, 0x00, 0xCB}},
                               {CheckAt80, StartAt80},
                               {}},
                    StreamCase{"NoiseBetween",
                               {{0x50, 0x6B, 0x00, 0x52, 0xFF}, {0x50, 0x64}, {0x00, 0xCB}},
                               {CheckAt80, StartAt80},
                               {0xFF}},
                    // A byte short of a request: it waits for more, dropping nothing yet.
                    StreamCase{"Incomplete", {{0x99, 0x50, 0x6B}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
