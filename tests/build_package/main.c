/* Prints a few values of the tables the build made. */
#include <stdio.h>

#include "waves.h"

int main(void) {
    printf("%d %d %d %d %d %d\n", (int)wave_LENGTH, wave[1], wave[29], wave[93], (int)ramp_LENGTH, ramp[9]);
    return 0;
}
