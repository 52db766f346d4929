/*
 * Captures standard output to check the size lines at the unit borders, just above them and below
 * zero.
 */
#include "lib-func/code_datasize.h"

#include <gtest/gtest.h>

TEST(SizeLines, UnitsOfPowersOf1024)
{
    testing::internal::CaptureStdout();
    show_code_data_size(1025, 0);
    show_code_data_size(1024, 2048);
    show_filesize(1048576);
    // One byte above 2^40 is enough for the TB branch, although the rounded figure shows 1.000.
    show_filesize(1099511627777LL);
    show_filesize(-5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "codesize: 1025 , 1.001 KB\n"
              "datasize: 0 bytes\n"
              "codesize: 1024 bytes\n"
              "datasize: 2048 , 2.000 KB\n"
              "filesize: 1048576 , 1024.000 KB\n"
              "filesize: 1099511627777 , 1.000 TB\n"
              "filesize: -5 bytes\n");
}
