#include "video_encoder.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::ptrdiff_t index_of(const std::vector<std::string>& args, const std::string& word) {
    const auto at = std::find(args.begin(), args.end(), word);
    return at == args.end() ? -1 : at - args.begin();
}

// The enlargement repeats pixels and sits between the raw input and the encoder, for every container.
TEST(VideoEncoderArguments, EnlargementRepeatsPixelsBeforeTheEncoder) {
    for (const char* file : {"show.mp4", "show.mkv", "show.webm"}) {
        SCOPED_TRACE(file);
        const auto plain = VideoEncoder::encode_arguments(file, 60, "/tmp/part.mkv");
        EXPECT_EQ(index_of(plain, "-vf"), -1);
        const auto big = VideoEncoder::encode_arguments(file, 60, "/tmp/part.mkv", 3);
        const std::ptrdiff_t vf = index_of(big, "-vf");
        ASSERT_GE(vf, 0);
        EXPECT_EQ(big[vf + 1], "scale=iw*3:ih*3:flags=neighbor");
        EXPECT_GT(vf, index_of(big, "pipe:0"));
        EXPECT_LT(vf, index_of(big, "-c:v"));
        // Everything else is as without it.
        std::vector<std::string> rest = big;
        rest.erase(rest.begin() + vf, rest.begin() + vf + 2);
        EXPECT_EQ(rest, plain);
    }
}

}  // namespace
