# One desktop program: every screen in <name>_lib, main.cpp alone in the executable.
#   ktv_add_program(<name> [LINK <libraries>...] [DEPENDS <targets>...])
# LINK adds libraries to the screen library; DEPENDS names targets the program
# needs built before it runs (its artwork, say).
function(ktv_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;DEPENDS")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(REMOVE_ITEM sources ${dir}/main.cpp)
  add_library(${name}_lib STATIC ${sources})
  target_include_directories(${name}_lib PUBLIC ${dir})
  target_link_libraries(${name}_lib PUBLIC ktv_common Qt6::Widgets ${arg_LINK})

  add_executable(${name} ${dir}/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib)
  foreach(dependency ${arg_DEPENDS})
    if(TARGET ${dependency})
      add_dependencies(${name} ${dependency})
    endif()
  endforeach()
endfunction()
