kestravo_test(program_test program_test.cpp)
