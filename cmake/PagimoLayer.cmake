# pagimo_layer_include(NAME OUT_VAR)
# The include folder of one layer: a folder under the build tree holding only NAME/, a link to
# src/NAME. A target that has it on its path reaches "NAME/..." and nothing else of src/.
function(pagimo_layer_include name out_var)
  set(folder ${CMAKE_BINARY_DIR}/layer_include/${name})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${folder}/${name} SYMBOLIC)
  set(${out_var} ${folder} PARENT_SCOPE)
endfunction()

# pagimo_layer(NAME [DEPS target...])
# One static library per layer from the sources of the calling folder. A layer with no
# sources yet is an interface library, so the layers below it still link. A layer sees its own
# headers and those of the layers it links (through DEPS, transitively), no others.
function(pagimo_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(target pagimo_${name})
  pagimo_layer_include(${name} include_folder)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${include_folder})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${include_folder})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# pagimo_test_suite(LAYER [TIMEOUT seconds] [LABELS label] [DEPS target...])
# Every *.cc of tests/LAYER is one GoogleTest program, LAYER_tests, run by ctest. TIMEOUT ends
# a test that hangs (a device or a thread that never answers); ctest's own default otherwise.
# LABELS lets ctest -L pick the suite.
function(pagimo_test_suite layer)
  cmake_parse_arguments(ARG "" "TIMEOUT;LABELS" "DEPS" ${ARGN})
  set(timeout_property)
  if(ARG_TIMEOUT)
    set(timeout_property TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_LABELS)
    list(APPEND timeout_property LABELS ${ARG_LABELS})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(NOT sources)
    return()
  endif()
  set(target ${layer}_tests)
  add_executable(${target} ${sources} $<TARGET_OBJECTS:pagimo_test_sessions>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE pagimo_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  # Two properties, one variable each: a list in one property does not survive test discovery.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PAGIMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "PAGIMO_BINARY_DIR=set:${PROJECT_BINARY_DIR}"
               ${timeout_property})
endfunction()
