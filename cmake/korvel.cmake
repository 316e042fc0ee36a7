
function(korvel_target_flags target)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:${KORVEL_CXX_FLAGS}>")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# The program's resources for a Windows program (app/main/win/korvel.rc): the
# icons (the program icon as icon 100) and the version information. The version is the
# program's own, KORVEL_VERSION of app/version.h, unless one is given.
function(korvel_resources target)
  set(header ${PROJECT_SOURCE_DIR}/app/version.h)
  if(ARGC GREATER 1)
    set(version ${ARGV1})
  else()
    file(STRINGS ${header} line REGEX "^#define KORVEL_VERSION \"")
    if(NOT line MATCHES "\"([^\"]+)\"")
      message(FATAL_ERROR "no KORVEL_VERSION in ${header}")
    endif()
    set(version ${CMAKE_MATCH_1})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  endif()
  # The numbers of the version information: major, minor and a third part.
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)(\\.([0-9]+))?")
    message(FATAL_ERROR "version ${version} does not begin with two numbers")
  endif()
  set(numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},0,0")
  if(CMAKE_MATCH_4)
    set(numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_4},0")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/resources/${target})
  file(CONFIGURE OUTPUT ${dir}/korvelversion.h
    CONTENT "#define KORVEL_VERSION_TEXT \"${version}\"\n#define KORVEL_VERSION_NUMBERS ${numbers}\n")
  set(rc ${PROJECT_SOURCE_DIR}/app/main/win/korvel.rc)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${dir})
  # windres leaves no list of what it read.
  file(GLOB icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/main/win/*.ico)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${icons} ${dir}/korvelversion.h)
endfunction()

# Windows-only code, which native builds leave out: win/ folders, and the
# folders that are Windows code as a whole (the window toolkit, the object
# model's forms and windows). The tests follow the same rule.
set(KORVEL_WINDOWS_ONLY "/win/" "/qaw/" "/api/form/" "/api/window/")

# Leaves the Windows-only sources out of the list `var` in native builds.
function(korvel_native_sources var)
  if(NOT KORVEL_WINDOWS)
    foreach(only ${KORVEL_WINDOWS_ONLY})
      list(FILTER ${var} EXCLUDE REGEX "${only}")
    endforeach()
  endif()
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# A library is every .cpp under its folder (sub-folders included).
function(korvel_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/app/main/win/winmain\\.cpp$")
  if(NOT dir STREQUAL "api/terminal")
    list(FILTER srcs EXCLUDE REGEX "/api/terminal/")
  endif()
  korvel_native_sources(srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    korvel_target_flags(${name})
    target_link_libraries(${name} PUBLIC ${ARGN})
    korvel_windows_pch(${name} "${srcs}")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Precompiled headers: the system's headers that most sources of a kind
# parse, compiled once per build, for they cost more than the code itself
# (windows.h more than a second a source in the 64-bit build, with its
# intrinsics, a quarter second in the 32-bit one; googletest two seconds;
# loading both precompiled, about half a second). One
# target of each kind compiles them and the others of the same flags reuse
# them; the compiler falls back to the plain header, slowly and with a
# warning (-Winvalid-pch), where the flags differ.
function(korvel_precompile target kind)
  get_property(owner GLOBAL PROPERTY korvel_pch_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY korvel_pch_${kind} ${target})
  endif()
endfunction()

# Sets `var` to those of the sources after it that are Windows-only.
function(korvel_windows_sources var)
  set(found)
  foreach(src ${ARGN})
    foreach(only ${KORVEL_WINDOWS_ONLY})
      if(src MATCHES "${only}")
        list(APPEND found ${src})
        break()
      endif()
    endforeach()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# A library's Windows-only sources (the list `srcs` of `target`) get
# windows.h precompiled; its platform-free sources compile as they are, for
# its macros (far, near, ERROR...) must not reach them.
function(korvel_windows_pch target srcs)
  korvel_windows_sources(windows ${srcs})
  if(NOT windows)
    return()
  endif()
  set(portable ${srcs})
  list(REMOVE_ITEM portable ${windows})
  if(portable)
    set_source_files_properties(${portable} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  korvel_precompile(${target} windows <windows.h>)
endfunction()

# Test code is compiled unoptimised with line tables only: it is most of what
# a build compiles, three times faster so, and its run time is spent in the
# libraries, which keep the build's optimisation.
function(korvel_test_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O0 -g1>)
endfunction()

# The tests' shared support (tests/support/*.cpp, and tests/support/win/*.cpp
# in the Windows builds), compiled once for every test and helper program of
# the build; sets `support` in the caller to its objects.
macro(korvel_test_support)
  if(NOT TARGET korvel_test_support)
    file(GLOB _support_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/win/*.cpp)
    korvel_native_sources(_support_srcs)
    add_library(korvel_test_support OBJECT ${_support_srcs})
    korvel_target_flags(korvel_test_support)
    korvel_test_flags(korvel_test_support)
    target_link_libraries(korvel_test_support PUBLIC ${KORVEL_LIBS})
  endif()
  set(support $<TARGET_OBJECTS:korvel_test_support>)
endmacro()

# The flags of the gtest cases.
function(korvel_test_case_flags target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  korvel_test_flags(${target})
  target_link_libraries(${target} PRIVATE ${KORVEL_LIBS} GTest::gtest_main GTest::gmock)
endfunction()

# tests/<lib>/*.cpp make one gtest executable; tests/<lib>/helper_<x>.cpp
# each make a small program that tests run to watch a process end. Tests that
# need Win32 sit in tests/<lib>/win/: the native build leaves them out, as it
# leaves out the program's Windows-only code, and builds all the rest.
function(korvel_tests lib)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${lib}/*.cpp ${PROJECT_SOURCE_DIR}/tests/${lib}/win/*.cpp)
  korvel_native_sources(srcs)
  korvel_test_support()
  set(cases)
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    if(base MATCHES "^helper_")
      add_executable(${base} ${src} ${support})
      korvel_target_flags(${base})
      korvel_test_flags(${base})
      target_link_libraries(${base} PRIVATE ${KORVEL_LIBS})
      korvel_windows_sources(windows ${src})
      if(windows)
        korvel_precompile(${base} helpers_win <windows.h>)
      endif()
      list(APPEND helpers ${base})
    else()
      list(APPEND cases ${src})
    endif()
  endforeach()
  if(NOT cases)
    return()
  endif()
  # The Windows-only cases compile apart, with windows.h precompiled beside
  # googletest.
  korvel_windows_sources(windows ${cases})
  set(objects ${support})
  if(windows)
    list(REMOVE_ITEM cases ${windows})
    add_library(test_${lib}_win OBJECT ${windows})
    korvel_test_case_flags(test_${lib}_win)
    korvel_precompile(test_${lib}_win tests_win <windows.h> <gtest/gtest.h>)
    list(APPEND objects $<TARGET_OBJECTS:test_${lib}_win>)
  endif()
  add_executable(test_${lib} ${cases} ${objects})
  korvel_test_case_flags(test_${lib})
  if(cases)
    korvel_precompile(test_${lib} tests <gtest/gtest.h>)
  endif()
  if(helpers)
    add_dependencies(test_${lib} ${helpers})
  endif()
  add_test(NAME ${lib} COMMAND test_${lib} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${lib} PROPERTIES ENVIRONMENT "KORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tests/**/test_*.py run with python's unittest against this build.
function(korvel_python_tests)
  file(GLOB_RECURSE pys CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/test_*.py)
  if(KORVEL_WINDOWS)
    set(run "KORVEL_RUN=${PROJECT_SOURCE_DIR}/tools/wine-run")
  else()
    set(run "KORVEL_RUN=")
  endif()
  foreach(py ${pys})
    get_filename_component(dir ${py} DIRECTORY)
    get_filename_component(base ${py} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" rel "${rel}")
    if(KORVEL_WINDOWS)
      set(turn ${PROJECT_SOURCE_DIR}/tools/desktop-turn)
    else()
      set(turn)
    endif()
    add_test(NAME py_${rel}_${base} COMMAND ${turn} python3 -m unittest -v ${base} WORKING_DIRECTORY ${dir})
    set_tests_properties(py_${rel}_${base} PROPERTIES ENVIRONMENT
      "KORVEL_BUILD_DIR=${CMAKE_BINARY_DIR};KORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVEL_KIND=${KORVEL_KIND};${run};PYTHONPATH=${PROJECT_SOURCE_DIR}/tools/devsim")
  endforeach()
endfunction()

# The tests listed after `lock` that this build has run one at a time.
function(korvel_take_turns lock)
  foreach(t ${ARGN})
    if(TEST ${t})
      set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK ${lock})
    endif()
  endforeach()
endfunction()

# The tests listed have the Wine desktop to themselves: tools/desktop-turn
# lets them start once no other test uses it, and no other starts meanwhile.
function(korvel_desktop_alone)
  foreach(t ${ARGN})
    if(TEST ${t})
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "KORVEL_DESKTOP=alone")
    endif()
  endforeach()
endfunction()

# fuzz/<name>.cpp: one libFuzzer target each, linked with every platform-free library.
function(korvel_fuzzers)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    add_executable(fuzz_${base} ${src})
    target_link_libraries(fuzz_${base} PRIVATE ${KORVEL_LIBS})
    target_link_options(fuzz_${base} PRIVATE -fsanitize=fuzzer)
  endforeach()
  # The session fuzzer drives the session layers through the tests' fake link
  # on their virtual clock.
  if(TARGET fuzz_session)
    target_sources(fuzz_session PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/virtual_timers.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/fake_link.cpp)
  endif()
endfunction()

# tests/crypto/secrets: what works on secrets runs under valgrind's memcheck
# with the secrets marked undefined, so that a branch or an address that
# depends on one is an error. Valgrind cannot run the sanitizers' programs:
# the crypto library and the core under it are built once more without them.
function(korvel_secret_branches_test)
  find_program(VALGRIND valgrind)
  if(NOT VALGRIND)
    return()
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/crypto/*.cpp ${PROJECT_SOURCE_DIR}/core/*.cpp)
  add_library(korvel_crypto_plain STATIC EXCLUDE_FROM_ALL ${srcs})
  set(dir ${PROJECT_SOURCE_DIR}/tests/crypto/secrets)
  add_executable(secret_branches ${dir}/secret_branches.cpp)
  foreach(t korvel_crypto_plain secret_branches)
    korvel_target_flags(${t})
    target_compile_options(${t} PRIVATE -fno-sanitize=all -g)
    target_link_options(${t} PRIVATE -fno-sanitize=all)
  endforeach()
  # declassify becomes memcheck's "now defined" in this build only.
  target_compile_definitions(korvel_crypto_plain PRIVATE KORVEL_SECRET_CHECK)
  target_link_libraries(secret_branches PRIVATE korvel_crypto_plain ZLIB::ZLIB)
  add_test(NAME crypto_secret_branches COMMAND ${VALGRIND} --error-exitcode=1 $<TARGET_FILE:secret_branches>)
endfunction()

# Programs that read files of the source tree (tests/support/source_root.h)
# find its root in this file beside them when KORVEL_SOURCE_DIR is not set. A
# compile definition would put the clone's folder into every object.
function(korvel_source_root_file)
  file(CONFIGURE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/korvel-source-dir CONTENT "${PROJECT_SOURCE_DIR}\n")
endfunction()

# tools/benchmarks/<name>.cpp: one Google Benchmark program each.
function(korvel_benchmarks)
  find_package(benchmark REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/benchmarks/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/win_[^/]*$")
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    add_executable(bench_${base} ${src})
    target_include_directories(bench_${base} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(bench_${base} PRIVATE ${KORVEL_LIBS} benchmark::benchmark)
  endforeach()
  # The object map benchmark talks to a device through the tests' fake link.
  if(TARGET bench_objmap)
    target_sources(bench_objmap PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fake_link.cpp)
  endif()
  # So does the loading of services, whose activation starts maps and holders.
  if(TARGET bench_services)
    target_sources(bench_services PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fake_link.cpp)
  endif()
  # The crypto benchmark runs OpenSSL beside our own code for comparison.
  if(TARGET bench_crypto)
    find_package(OpenSSL REQUIRED)
    target_link_libraries(bench_crypto PRIVATE OpenSSL::Crypto)
  endif()
  # The file transfer benchmark's native peer: the device's cipher work at
  # the far end of a lock-step copy, with the library the simulator uses.
  find_package(OpenSSL REQUIRED)
  add_executable(bench_cipher_peer ${PROJECT_SOURCE_DIR}/tools/benchmarks/peer/cipher_peer.cpp)
  target_link_libraries(bench_cipher_peer PRIVATE OpenSSL::Crypto)
endfunction()

# tools/benchmarks/win_<name>.cpp: a plain timing program bench_win_<name> for the
# Windows builds, for code that needs Win32 (Google Benchmark has no mingw
# build); tools/bench-win runs them under Wine.
function(korvel_win_benchmarks)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/benchmarks/win_*.cpp)
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    # Each starts as the test programs do (tests/support/program_start.h).
    add_executable(bench_${base} ${src} ${PROJECT_SOURCE_DIR}/tests/support/win/start_up.cpp)
    korvel_target_flags(bench_${base})
    korvel_precompile(bench_${base} windows <windows.h>)
    target_link_libraries(bench_${base} PRIVATE ${KORVEL_LIBS})
  endforeach()
  # With valgrind's headers on the build machine, the row order benchmark
  # marks its sorts for callgrind (tools/benchmarks/table_order_instructions.py).
  # Only that folder: the host's other headers must not shadow the target's.
  find_path(KORVEL_CALLGRIND_INCLUDE callgrind.h PATHS /usr/include/valgrind NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
  if(KORVEL_CALLGRIND_INCLUDE)
    target_include_directories(bench_win_table_order SYSTEM PRIVATE ${KORVEL_CALLGRIND_INCLUDE})
    target_compile_definitions(bench_win_table_order PRIVATE KORVEL_CALLGRIND=1)
  endif()
  # The yardstick bench_win_startup starts beside the program: one window and
  # nothing else, linked as the program is.
  add_executable(win_bare ${PROJECT_SOURCE_DIR}/tools/benchmarks/bare/win_bare.cpp)
  korvel_target_flags(win_bare)
  set_target_properties(win_bare PROPERTIES WIN32_EXECUTABLE ON)
  target_link_libraries(win_bare PRIVATE user32 gdi32)
  add_dependencies(bench_win_startup win_bare korvel)
endfunction()
