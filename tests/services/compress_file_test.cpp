#include "tests/support/test_support.h"

#include "services/files/compress_file.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// Whatever the file system here offers (most offer no compression attribute), asking for it
// succeeds and the content reads back the same; only a real failure is one.
TEST(CompressFileTest, ContentStaysAndOnlyARealFailureIsReported) {
    TempDir dir;
    const std::string path = dir.File("Received.XML");
    const std::string body = "<tumblr>\r\n\xD0\x9A\xD0\xBE\xD1\x82</tumblr>";
    WriteFile(path, body);
    Status status;
    EXPECT_TRUE((status = CompressFile(path))) << status.ErrorText();
    EXPECT_TRUE((status = CompressFile(path))) << "twice is fine: " << status.ErrorText();
    EXPECT_EQ(ReadFile(path), body);

    EXPECT_FALSE((status = CompressFile(dir.File("missing.XML"))));
    EXPECT_NE(status.ErrorText().find("missing.XML"), std::string::npos) << status.ErrorText();
}

} // namespace
} // namespace ql
