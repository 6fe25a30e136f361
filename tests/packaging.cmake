# The installation, the manual pages, the completion and the .deb, checked as
# a distribution checks them. Sanitized builds are not what gets packaged.
if(TARGET kestravo AND NOT KESTRAVO_SANITIZE)
  set(packaging_test ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  add_test(NAME packaging_install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh install
                                          ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(packaging_install PROPERTIES FIXTURES_SETUP packaging_root)
  foreach(check tree manual completion)
    add_test(NAME packaging_${check} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${check}
                                             ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    set_tests_properties(packaging_${check} PROPERTIES FIXTURES_REQUIRED packaging_root)
  endforeach()
  foreach(check icons dirs deb)
    add_test(NAME packaging_${check} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packaging_test.sh ${check}
                                             ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  endforeach()
endif()
