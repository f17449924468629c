# Precompiled headers. The standard headers most sources include (and
# GoogleTest for the test programs) are parsed once per build instead of once
# per source: one header serves every library, whose flags are identical, and
# one more every test program. Off by default under ccache, which cannot cache
# a compilation against a precompiled header unless its pch sloppiness is set,
# and would then run the compiler on every source again.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(velsumstat_pch_default OFF)
else()
  set(velsumstat_pch_default ON)
endif()
option(VELSUMSTAT_PCH "Precompile the common standard headers and GoogleTest" ${velsumstat_pch_default})

# Through a precompiled header, g++ 12 reports in RelWithDebInfo too the
# libstdc++ false positives about its inlined string copies that the top
# level silences at -O3; the builds without one keep these warnings.
if(VELSUMSTAT_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overread)
endif()

set(VELSUMSTAT_PCH_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <fstream> <functional> <iomanip>
  <limits> <memory> <optional> <ostream> <span> <sstream> <string> <string_view>
  <utility> <vector>)

# velsumstat_precompile(<target> <group> [headers...])
# Gives <target> the precompiled header of <group>: the first target of a
# group builds it from the headers given, the later ones reuse it.
function(velsumstat_precompile target group)
  if(NOT VELSUMSTAT_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY VELSUMSTAT_PCH_OWNER_${group})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY VELSUMSTAT_PCH_OWNER_${group} ${target})
  endif()
endfunction()
