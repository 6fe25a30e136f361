# Bad input and faults: hostile formulas, counts beyond memory, failing file systems.
kestravo_test(robustness_formula_test robustness_formula_test.cpp)
kestravo_test(robustness_count_test robustness_count_test.cpp)
kestravo_test(robustness_file_test robustness_file_test.cpp)
kestravo_test(save_hostile_test save_hostile_test.cpp)
