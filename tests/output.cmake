# The output layer: every format's text, and the real assemblers and compiler.
kestravo_test(output_test output_test.cpp)

kestravo_test(assemblers_test assemblers_test.cpp)
target_compile_definitions(assemblers_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(assemblers_test kestravo-cli)

kestravo_test(cli_output_test cli_output_test.cpp)
target_compile_definitions(cli_output_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_output_test kestravo-cli)
