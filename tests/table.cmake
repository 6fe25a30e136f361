# The table core and the command line's table verbs.
kestravo_test(table_generate_test table_generate_test.cpp)
kestravo_test(table_file_test table_file_test.cpp)

kestravo_test(cli_table_test cli_table_test.cpp)
target_compile_definitions(cli_table_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_table_test kestravo-cli)
kestravo_test(replace_file_test replace_file_test.cpp)

kestravo_test(cli_save_test cli_save_test.cpp)
target_compile_definitions(cli_save_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_save_test kestravo-cli)

kestravo_test(sine_order_test sine_order_test.cpp)

kestravo_test(cli_messages_test cli_messages_test.cpp)
target_compile_definitions(cli_messages_test PRIVATE KESTRAVO_CLI="$<TARGET_FILE:kestravo-cli>")
add_dependencies(cli_messages_test kestravo-cli)
