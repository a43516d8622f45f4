// The main() of the suites that need the window framework: it is brought up once, as the
// console's own main() does, before any test runs.
#include "platform/forms/forms.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests, which ctest does without the test environment, needs no display.
    if (!GTEST_FLAG_GET(list_tests))
        Application->Initialize();
    return RUN_ALL_TESTS();
}
