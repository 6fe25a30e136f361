#pragma once
// Moved to tests/support, an include folder of every test: include it as
// "save_test_support.h". Kept until no branch includes it by its old path.
#include "support/save_test_support.h"
