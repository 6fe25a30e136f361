/* Checks a few values of the tables the build made. */
#include <stdio.h>

#include "waves.h"

static int failures;

/* A mismatch is printed and counted instead of ending the run, so later checks still report; main
   turns a count above zero into exit status 1. */
static void expect(const char *what, long got, long want) {
    if (got == want) return;
    printf("%s is %ld, not %ld\n", what, got, want);
    ++failures;
}

int main(void) {
    expect("wave_LENGTH", wave_LENGTH, 320);
    expect("wave[1]", wave[1], 1);
    expect("wave[29]", wave[29], 30);
    expect("wave[64]", wave[64], 0);
    expect("wave[93]", wave[93], -30);
    expect("ramp_LENGTH", ramp_LENGTH, 10);
    expect("ramp[9]", ramp[9], 225);
    return failures != 0;
}
