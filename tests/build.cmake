# The build verb and its tables file, end to end through the built executable.
kestravo_test(cli_build_test cli_build_test.cpp)
target_compile_definitions(cli_build_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_build_test kestravo-cli)
