# velsumstat_library(<name> DEPENDS <libs...>)
# Builds the static library vs_<name> from every source of the calling folder
# (an interface library while the folder has no sources yet) and records it
# in the global list VELSUMSTAT_LIBS, in build order, for the executable.
function(velsumstat_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(vs_${name} STATIC ${sources})
    target_include_directories(vs_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vs_${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(vs_${name} INTERFACE)
    target_include_directories(vs_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vs_${name} INTERFACE ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELSUMSTAT_LIBS vs_${name})
endfunction()
