// The test programs' precompiled header: the layers' one and GoogleTest, which alone costs a test
// unit more than the code it tests.
#include "pch_lib.h"
#include <gtest/gtest.h>
#include <deque>
#include <sstream>
#include <thread>
