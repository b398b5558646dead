// Runs the HTTP client's cases with the request helper started first, as the window does.
#include "net/request_helper.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!vendelo::net::start_request_helper()) {
        std::fputs("the request helper did not start\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
