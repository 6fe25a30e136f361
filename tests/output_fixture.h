#pragma once
// Moved to tests/support, an include folder of every test: include it as
// "output_fixture.h". Kept until no branch includes it by its old path.
#include "support/output_fixture.h"
