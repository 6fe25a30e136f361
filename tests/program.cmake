kestravo_test(program_test program_test.cpp)
kestravo_test(parallel_test parallel_test.cpp)
