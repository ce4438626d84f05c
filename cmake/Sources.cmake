# Every target lists its sources by name in its folder's CMakeLists.txt: a file joins the
# build when someone adds it there (tests/check_sources_listed.py catches a forgotten one).

# A static library for one layer; the include root is the project's top folder.
function(kw_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  kw_warnings(${name})
endfunction()

# One executable per listed .cpp, named after the file, linked with LINK and placed in
# OUTPUT_DIRECTORY when given. The names go back to the caller in OUT.
function(kw_executables)
  cmake_parse_arguments(ARG "NO_WARNINGS" "OUTPUT_DIRECTORY;OUT" "SOURCES;LINK" ${ARGN})
  set(names)
  foreach(src ${ARG_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})
    if(ARG_OUTPUT_DIRECTORY)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    endif()
    if(NOT ARG_NO_WARNINGS)
      kw_warnings(${name})
    endif()
    list(APPEND names ${name})
  endforeach()
  if(ARG_OUT)
    set(${ARG_OUT} ${names} PARENT_SCOPE)
  endif()
endfunction()

# One GoogleTest executable for a test folder; each TEST becomes a CTest test. The folder's
# data/ is its fixtures.
function(kw_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} kwtestsupport GTest::gtest GTest::gmock
                        GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KW_BINARY_DIR="${PROJECT_BINARY_DIR}")
  kw_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
