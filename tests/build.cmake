# The build verb and its tables file, end to end through the built executable.
kestravo_test(cli_build_test cli_build_test.cpp)
target_compile_definitions(cli_build_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_build_test kestravo-cli)

# A CMake project that makes its tables with kestravo-cli build and links
# them into a program checking a few values.
add_test(NAME build_cmake_project
         COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/build_project
                 ${CMAKE_CURRENT_BINARY_DIR}/build_project --build-generator ${CMAKE_GENERATOR}
                 --build-options -DKESTRAVO_CLI=$<TARGET_FILE:kestravo-cli>
                 --test-command ${CMAKE_CURRENT_BINARY_DIR}/build_project/waves)

# The README's make example, as it stands there.
add_test(NAME build_make_example COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build_make_test.sh
                                         ${PROJECT_SOURCE_DIR}/README.md $<TARGET_FILE:kestravo-cli>)
